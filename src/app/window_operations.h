// What the shell does with its two windows: the bodies of the window actions (actions.h).
// Main loop only; a window that does not exist is skipped silently.
#pragma once

#include "platform/desktop.h"

namespace velunor::app {

// Shows, un-minimizes and focuses the main window.
void show_main_window(platform::Desktop& desktop, const platform::Activation& activation);

// Shows the quick-ask window centred horizontally on its monitor, 18% below the monitor's top,
// focuses it and announces "quickask:focus"; hides it when it is visible.
void toggle_quickask(platform::Desktop& desktop, const platform::Activation& activation);

void hide_quickask(platform::Desktop& desktop);
void hide_main_window(platform::Desktop& desktop);

// Where the quick-ask window's top-left corner goes, in physical pixels.
struct Point {
    int x = 0, y = 0;
};
Point quickask_position(const platform::Rect& monitor, int window_width);

}  // namespace velunor::app
