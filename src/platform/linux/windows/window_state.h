// ".window-state.json": size, place, state and page scale of the windows that remember them,
// written when the program exits and put back when the window is created.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <string>

namespace velunor::platform::linux_desktop {

struct WindowState {
    int x = 0, y = 0, width = 0, height = 0;  // logical pixels
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    double zoom = 1.0;  // the page's scale (WebKit's zoom level)
};

std::map<std::string, WindowState> read_window_state(const std::filesystem::path& file);
bool write_window_state(const std::filesystem::path& file,
                        const std::map<std::string, WindowState>& states);

WindowState capture_window_state(GtkWindow* window, bool fullscreen);
// The state with its place, and its size where it must, fitted to the work area of the monitors
// the window's display has now (fit_to_work_area); a size of 0 stands for the window's own.
WindowState fit_to_monitors(GtkWindow* window, WindowState state);
// Before the window is shown, once it holds its web view. Restoring never hides a window.
void apply_window_state(GtkWindow* window, const WindowState& state);

}  // namespace velunor::platform::linux_desktop
