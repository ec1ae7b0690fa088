/*
 * Moves a window's remembered state between a JSON file, the WindowState struct and a live GTK
 * window. Reading and writing use the same keys, one object per window label, so a written file
 * reads back as the same states. Capturing fills a state from a window. In the other direction, a
 * state can pass through fit_to_monitors, which corrects it for the present monitors, before
 * apply_window_state sets it on a window. Nothing is kept between calls.
 */
#include "platform/linux/windows/window_state.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/storage/app_dirs.h"
#include "platform/linux/storage/json_file.h"
#include "platform/linux/webview/zoom_keys.h"
#include "platform/window_fit.h"

namespace velunor::platform::linux_desktop {

using Json = nlohmann::json;

// A root that is not an object gives an empty map. Within an entry, a field that is absent or of
// the wrong type keeps WindowState's default, so an entry without "visible" is shown.
std::map<std::string, WindowState> read_window_state(const std::filesystem::path& file) {
    std::map<std::string, WindowState> states;
    const Json parsed = read_json_file(file);
    if (!parsed.is_object()) return states;
    for (const auto& [label, value] : parsed.items()) {
        // Skips only this label; the other windows keep their states.
        if (!value.is_object()) continue;
        WindowState state;
        auto number = [&](const char* key, int& out) {
            if (value.contains(key) && value[key].is_number_integer()) out = value[key].get<int>();
        };
        auto flag = [&](const char* key, bool& out) {
            if (value.contains(key) && value[key].is_boolean()) out = value[key].get<bool>();
        };
        number("x", state.x);
        number("y", state.y);
        number("width", state.width);
        number("height", state.height);
        flag("maximized", state.maximized);
        flag("visible", state.visible);
        flag("decorated", state.decorated);
        flag("fullscreen", state.fullscreen);
        // Any JSON number will do, so a plain 1 is read as 1.0, whereas the integer fields ignore
        // 800.5.
        if (value.contains("zoom") && value["zoom"].is_number()) state.zoom = value["zoom"].get<double>();
        states[label] = state;
    }
    return states;
}

bool write_window_state(const std::filesystem::path& file,
                        const std::map<std::string, WindowState>& states) {
    // An explicit object, so that an empty map is written as {} and not as null.
    Json out = Json::object();
    for (const auto& [label, s] : states) {
        out[label] = {{"x", s.x},           {"y", s.y},           {"width", s.width},
                      {"height", s.height}, {"maximized", s.maximized}, {"visible", s.visible},
                      {"decorated", s.decorated}, {"fullscreen", s.fullscreen}, {"zoom", s.zoom}};
    }
    return write_private_file(file, out.dump(2) + "\n");
}

WindowState capture_window_state(GtkWindow* window, bool fullscreen) {
    WindowState state;
    // GTK reports the position in the terms gtk_window_move takes, so the pair can be handed back
    // as it is.
    gtk_window_get_position(window, &state.x, &state.y);
    gtk_window_get_size(window, &state.width, &state.height);
    state.maximized = gtk_window_is_maximized(window);
    state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    state.decorated = gtk_window_get_decorated(window);
    state.fullscreen = fullscreen;
    state.zoom = page_zoom(window);
    return state;
}

WindowState fit_to_monitors(GtkWindow* window, WindowState state) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // Null when the display names no primary monitor; the areas then keep the display's own order.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<Rect> areas;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        const Rect rect{area.x, area.y, area.width, area.height};
        // The primary monitor first: a window on none of them goes there.
        if (monitor == primary) areas.insert(areas.begin(), rect);
        else areas.push_back(rect);
    }
    int width = state.width, height = state.height;
    // The window's own size serves only to work out the place. The state keeps its 0, which
    // apply_window_state takes as no size to set.
    if (width <= 0 || height <= 0) gtk_window_get_size(window, &width, &height);
    const Rect fitted = fit_to_work_area({state.x, state.y, width, height}, areas);
    state.x = fitted.x;
    state.y = fitted.y;
    if (state.width > 0 && state.height > 0) {
        state.width = fitted.width;
        state.height = fitted.height;
    }
    return state;
}

void apply_window_state(GtkWindow* window, const WindowState& state) {
    if (state.width > 0 && state.height > 0) gtk_window_set_default_size(window, state.width, state.height);
    // No centring policy, so the place comes from the move that follows.
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, state.x, state.y);
    gtk_window_set_decorated(window, state.decorated);
    set_page_zoom(window, state.zoom);
    // Asked for before the window is shown, so that it appears in that state at once.
    if (state.maximized) gtk_window_maximize(window);
    if (state.fullscreen) gtk_window_fullscreen(window);
    if (state.visible) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace velunor::platform::linux_desktop
