// Top-level windows of the test's display, found the way a window manager sees them.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace velunor::e2e {

// The first window under `root` whose title is exactly `title`; 0 when there is none.
Window find_window_by_title(Display* display, Window root, const std::string& title);

// The class (the second WM_CLASS string) of the first mapped window titled `title`, the name docks
// and menus match a window to its desktop entry by; empty when there is no such window.
std::string window_class(const std::string& title);

}  // namespace velunor::e2e
