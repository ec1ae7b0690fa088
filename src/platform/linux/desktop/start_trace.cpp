/*
 * Writes timestamped start stages to stderr, either directly or from GTK and WebKit signal
 * handlers. Every entry point first asks a cached switch, so an untraced start connects no
 * handlers. The handlers carry the address of one static tag as their data, which lets them
 * disconnect themselves without touching others.
 */
#include "platform/linux/desktop/start_trace.h"

#include <glib.h>

#include <cstdio>
#include <string_view>

namespace velunor::platform::linux_desktop {

namespace {
// The handlers' data: what they disconnect by once their stage is written.
char trace_tag;
}  // namespace

bool start_traced() {
    // The variable is read once, at the first call, and only exactly "1" turns tracing on; "true"
    // does not.
    static const bool traced = [] {
        const char* asked = g_getenv("VELUNOR_TRACE_START");
        return asked && std::string_view(asked) == "1";
    }();
    return traced;
}

void trace_start_stage(const char* stage) {
    if (!start_traced()) return;
    // g_get_real_time counts microseconds, so 1700000000123456 is written as 1700000000123.
    std::fprintf(stderr, "velunor:start %s %lld\n", stage, static_cast<long long>(g_get_real_time() / 1000));
    std::fflush(stderr);
}

void trace_main_window_mapped(GtkWindow* window) {
    if (!start_traced()) return;
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
                         trace_start_stage("window-mapped");
                         g_signal_handlers_disconnect_by_data(window, &trace_tag);
                         // FALSE lets the event go on to the other handlers.
                         return FALSE;
                     }),
                     &trace_tag);
}

void trace_main_page_load(WebKitWebView* view) {
    if (!start_traced()) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_COMMITTED) trace_start_stage("page-committed");
                         // The handler stays connected through the earlier load events and leaves
                         // only at the finish.
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         trace_start_stage("page-loaded");
                         g_signal_handlers_disconnect_by_data(view, &trace_tag);
                     }),
                     &trace_tag);
}

}  // namespace velunor::platform::linux_desktop
