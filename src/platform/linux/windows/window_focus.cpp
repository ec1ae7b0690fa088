#include "platform/linux/windows/window_focus.h"

#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <X11/Xlib.h>

#include <charconv>
#include <string>

namespace velunor::platform::linux_desktop {

namespace {

// _NET_ACTIVE_WINDOW's source indication for a pager or task list acting for the user.
constexpr long kPagerSource = 2;

void ask_as_pager(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window) return;
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = GDK_WINDOW_XID(gdk_window);
    message.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    message.xclient.format = 32;
    message.xclient.data.l[0] = kPagerSource;
    message.xclient.data.l[1] = static_cast<long>(gdk_x11_get_server_time(gdk_window));
    message.xclient.data.l[2] = 0;  // the requester's own active window: none
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(x);
}

gboolean ask_on_first_map(GtkWidget* widget, GdkEvent*, gpointer);

// The window manager acts only on windows it manages, so a window that is only now being shown
// asks once it is mapped.
void ask_as_pager_once_mapped(GtkWindow* window) {
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) return ask_as_pager(window);
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(ask_on_first_map), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(ask_on_first_map), nullptr);
}

gboolean ask_on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(ask_on_first_map), nullptr);
    ask_as_pager(GTK_WINDOW(widget));
    return FALSE;
}

// What gdk_x11_get_server_time reads back from a property change on the window; the window is
// realized for it if it is not yet.
std::uint32_t server_time(GtkWindow* window) {
    gtk_widget_realize(GTK_WIDGET(window));
    return gdk_x11_get_server_time(gtk_widget_get_window(GTK_WIDGET(window)));
}

// GtkApplication takes the startup id in an activation's platform data (which any peer on the
// session bus writes, and a second start's GTK fills in) as the display's, and its time as the
// display's user time; a window maps with that time when it is later than its own, and the time
// outlives the id. Setting the display's id again sets its user time to the id's: here to one no
// later than now, or to none.
void bound_display_user_time(GdkDisplay* display, std::uint32_t now) {
    const std::uint32_t user_time = gdk_x11_display_get_user_time(display);
    if (time_no_later_than(user_time, now) == user_time) return;
    const char* id = gdk_x11_display_get_startup_notification_id(display);
    if (!id) return gdk_x11_display_set_startup_notification_id(display, nullptr);
    gdk_x11_display_set_startup_notification_id(display, startup_id_no_later_than(id, now).c_str());
}

void present_on_x11(GtkWindow* window, const Activation& activation) {
    const std::uint32_t now = server_time(window);
    bound_display_user_time(gtk_widget_get_display(GTK_WIDGET(window)), now);
    std::uint32_t time = time_no_later_than(activation.timestamp, now);
    if (!activation.token.empty()) {
        const std::string id = startup_id_no_later_than(activation.token, now);
        if (time == 0) time = startup_id_time(id);
        // Ends the launcher's startup notification when the window maps.
        gtk_window_set_startup_id(window, id.c_str());
    }
    if (time != 0) return gtk_window_present_with_time(window, time);
    gtk_widget_show(GTK_WIDGET(window));
    ask_as_pager_once_mapped(window);
}

}  // namespace

std::uint32_t startup_id_time(std::string_view startup_id) {
    const std::size_t at = startup_id.rfind("_TIME");
    if (at == std::string_view::npos) return 0;
    const std::string_view digits = startup_id.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    return error == std::errc() && end == digits.data() + digits.size() ? time : 0;
}

std::uint32_t time_no_later_than(std::uint32_t claimed, std::uint32_t server_now) {
    if (claimed == 0) return 0;
    return static_cast<std::int32_t>(claimed - server_now) > 0 ? server_now : claimed;
}

std::string startup_id_no_later_than(std::string_view startup_id, std::uint32_t server_now) {
    const std::size_t at = startup_id.rfind("_TIME");
    if (at == std::string_view::npos) return std::string(startup_id);
    const std::uint32_t time = time_no_later_than(startup_id_time(startup_id), server_now);
    return std::string(startup_id.substr(0, at + 5)) + std::to_string(time);
}

void present_window(GtkWindow* window, const Activation& activation) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_X11_DISPLAY(display)) return present_on_x11(window, activation);
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display) && !activation.token.empty()) {
        // Consumed by the next focus request.
        gdk_wayland_display_set_startup_notification_id(display, activation.token.c_str());
    }
#endif
    // Shown first, so that the request below goes to a window the compositor knows.
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

}  // namespace velunor::platform::linux_desktop
