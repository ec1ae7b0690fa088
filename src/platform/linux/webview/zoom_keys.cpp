/*
 * A key press reaches the focused window's action, whose handler gets that window as its user data
 * and calls step(). The current level is read from the web view at each press and kept nowhere
 * else here, so a change made through set_page_zoom() is the next step's starting point. Keys are
 * bound once on the application, but each window needs its own actions before they do anything
 * there.
 */
#include "platform/linux/webview/zoom_keys.h"

#include <cmath>

#include "platform/page_zoom.h"

namespace velunor::platform::linux_desktop {

namespace {

// Null for an empty window or one whose child is no web view, which callers must check.
WebKitWebView* view_of(GtkWindow* window) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

void step(GtkWindow* window, ZoomStep direction) {
    const double before = page_zoom(window);
    const double after = next_zoom(before, direction);
    // No change means no resize either, so a press at the end of the range leaves the window
    // alone.
    if (after == before) return;
    set_page_zoom(window, after);
    // A fixed-size window scales by the ratio of the levels: 420 x 300 going from 1.0 to 1.1
    // becomes 462 x 330.
    if (!gtk_window_get_resizable(window)) {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        gtk_window_resize(window, static_cast<int>(std::lround(width * after / before)),
                          static_cast<int>(std::lround(height * after / before)));
    }
}

// The direction is a template argument because an action entry takes a plain function pointer, and
// the user data already carries the window.
template <ZoomStep direction>
void on_zoom(GSimpleAction*, GVariant*, gpointer window) {
    step(GTK_WINDOW(window), direction);
}

}  // namespace

void bind_zoom_keys(GtkApplication* app) {
    // Ctrl+plus is Ctrl+Shift+equal on most layouts; Ctrl+equal is accepted as well, as browsers do.
    static const char* const in[] = {"<Control>plus", "<Control>equal", "<Control>KP_Add", nullptr};
    static const char* const out[] = {"<Control>minus", "<Control>KP_Subtract", nullptr};
    static const char* const reset[] = {"<Control>0", "<Control>KP_0", nullptr};
    gtk_application_set_accels_for_action(app, "win.zoom-in", in);
    gtk_application_set_accels_for_action(app, "win.zoom-out", out);
    gtk_application_set_accels_for_action(app, "win.zoom-reset", reset);
}

void add_zoom_actions(GtkApplicationWindow* window) {
    static const GActionEntry actions[] = {
        {"zoom-in", on_zoom<ZoomStep::in>, nullptr, nullptr, nullptr, {}},
        {"zoom-out", on_zoom<ZoomStep::out>, nullptr, nullptr, nullptr, {}},
        {"zoom-reset", on_zoom<ZoomStep::reset>, nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(window), actions, G_N_ELEMENTS(actions), window);
}

double page_zoom(GtkWindow* window) {
    WebKitWebView* view = view_of(window);
    return view ? webkit_web_view_get_zoom_level(view) : 1.0;
}

void set_page_zoom(GtkWindow* window, double zoom) {
    if (WebKitWebView* view = view_of(window)) webkit_web_view_set_zoom_level(view, usable_zoom(zoom));
}

}  // namespace velunor::platform::linux_desktop
