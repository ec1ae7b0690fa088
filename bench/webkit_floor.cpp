// The engine's own floor for B2: a bare WebKitGTK window, with the program's settings and its
// start-up savings (software painting, no GL probes in this process), painting one heading from
// a string. No page of ours, no bridge, no service: whatever this takes, every program built on
// this engine takes too. Prints the same first-paint mark as the home screen.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>

#include "platform/linux/desktop/gpu_probe.h"

namespace {

constexpr const char* kPage = R"(<!doctype html><html lang="pt-BR"><body><h1>Início</h1>
<script>requestAnimationFrame(() => setTimeout(() => alert("painted"), 0));</script></body></html>)";

// The first animation frame runs before that frame's paint; a task posted from it runs once the
// frame has been painted, as the home screen's mark does.
gboolean painted(WebKitWebView*, WebKitScriptDialog*, gpointer) {
    std::printf("velunor:home-painted %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    std::fflush(stdout);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    using velunor::platform::linux_desktop::GpuProbe;
    using velunor::platform::linux_desktop::GpuProbeOff;
    std::optional<GpuProbeOff> gdk_probe_off(std::in_place, GpuProbe::gdk_gl);
    gtk_init(&argc, &argv);
    std::optional<GpuProbeOff> egl_probe_off(std::in_place, GpuProbe::webkit_egl);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 720);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    egl_probe_off.reset();
    gdk_probe_off.reset();
    g_object_unref(settings);
    g_signal_connect(view, "script-dialog", G_CALLBACK(painted), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "velunor-floor://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
