// What the program does with a window, looked up by label: show and hide (a remembered window
// comes back where it was hidden), focus, the visibility, monitor and size queries, move and
// resize. A window still pending is built first; a window that is gone is skipped.
#include <algorithm>

#include <gdk/gdkx.h>

#include "platform/linux/desktop/linux_desktop.h"
#include "platform/linux/shortcuts/held_keys.h"
#include "platform/linux/webview/zoom_keys.h"
#include "platform/linux/windows/window_focus.h"

namespace velunor::platform::linux_desktop {

namespace {

// The monitor the window is on; before it is shown, the primary one.
GdkMonitor* monitor_for(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

}  // namespace

bool LinuxDesktop::exists(const std::string& label) {
    WindowEntry* entry = find(label);
    return entry && (entry->pending || entry->window);
}

void LinuxDesktop::show(const std::string& label) {
    WindowEntry* entry = built(label);
    if (!entry || !entry->window) return;
    if (entry->hidden_at && !gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
        gtk_window_set_position(entry->window, GTK_WIN_POS_NONE);
        gtk_window_move(entry->window, entry->hidden_at->x, entry->hidden_at->y);
    }
    cancel_pending_hide(entry->window);
    gtk_widget_show(GTK_WIDGET(entry->window));
}

void LinuxDesktop::hide(const std::string& label) {
    WindowEntry* entry = find(label);
    if (!entry || !entry->window) return;
    if (entry->config.remember_state && gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
        entry->hidden_at = capture_window_state(entry->window, entry->fullscreen);
    }
    hide_when_keys_are_up(entry->window);
}

void LinuxDesktop::unminimize(const std::string& label) {
    if (auto* w = window_of(label)) gtk_window_deiconify(w);
}

void LinuxDesktop::focus(const std::string& label, const Activation& activation) {
    if (auto* w = window_of(label)) {
        cancel_pending_hide(w);
        present_window(w, activation);
    }
}

std::optional<bool> LinuxDesktop::is_visible(const std::string& label) {
    if (WindowEntry* entry = find(label); entry && entry->pending) return false;
    auto* w = window_of(label);
    if (!w) return std::nullopt;
    return gtk_widget_get_visible(GTK_WIDGET(w));
}

std::optional<bool> LinuxDesktop::is_active(const std::string& label) {
    if (WindowEntry* entry = find(label); entry && entry->pending) return false;
    auto* w = window_of(label);
    if (!w) return std::nullopt;
    if (!gtk_widget_get_visible(GTK_WIDGET(w)) || !gtk_window_is_active(w)) return false;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
    return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

std::optional<Rect> LinuxDesktop::monitor_of(const std::string& label) {
    auto* w = window_of(label);
    GdkMonitor* monitor = w ? monitor_for(w) : nullptr;
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

std::optional<int> LinuxDesktop::outer_width(const std::string& label) {
    auto* w = window_of(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return width * gtk_widget_get_scale_factor(GTK_WIDGET(w));
}

void LinuxDesktop::move(const std::string& label, int x, int y) {
    auto* w = window_of(label);
    // A Wayland compositor places every window itself.
    if (!w || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(w)))) return;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_move(w, x / scale, y / scale);
}

void LinuxDesktop::set_size(const std::string& label, int width, int height) {
    auto* w = window_of(label);
    if (!w || width <= 0 || height <= 0) return;
    // The page asks in its own pixels; a zoomed page needs as many more.
    const double zoom = page_zoom(w);
    width = static_cast<int>(width * zoom + 0.5);
    height = static_cast<int>(height * zoom + 0.5);
    // A window far larger than the screen (32767 x 32767) took the web process down.
    if (GdkMonitor* monitor = monitor_for(w)) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        width = std::min(width, area.width);
        height = std::min(height, area.height);
    }
    // A window that is not resizable by the user still follows its page's request.
    gtk_widget_set_size_request(GTK_WIDGET(w), -1, -1);
    gtk_window_resize(w, width, height);
}

}  // namespace velunor::platform::linux_desktop
