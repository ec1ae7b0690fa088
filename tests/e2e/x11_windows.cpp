/*
 * Looks windows up by exact title through a depth-first walk of the X window tree, parents before
 * their children. One caller takes the first match under a given root; the other opens its own
 * display connection and goes through the matches until one is viewable and has a class.
 */
#include "x11_windows.h"

#include <X11/Xutil.h>

#include <memory>
#include <vector>

namespace velunor::e2e {

namespace {

// Every window under `root` titled `title`, in the server's stacking order.
void windows_titled(Display* display, Window root, const std::string& title, std::vector<Window>& found) {
    Window parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return;
    // Xlib allocates the child list, and this owner frees it on return, after the recursion below
    // has used it. A window without children leaves the pointer null, and nothing is freed.
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) found.push_back(children[i]);
            XFree(name);
        }
        windows_titled(display, children[i], title, found);
    }
}

}  // namespace

Window find_window_by_title(Display* display, Window root, const std::string& title) {
    std::vector<Window> found;
    windows_titled(display, root, title, found);
    return found.empty() ? 0 : found.front();
}

std::string window_class(const std::string& title) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return "";
    std::vector<Window> found;
    windows_titled(display.get(), DefaultRootWindow(display.get()), title, found);
    for (Window window : found) {
        // The tray's fallback icon carries the same title but is never mapped without a tray.
        XWindowAttributes attributes{};
        XClassHint hint{};
        if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable ||
            !XGetClassHint(display.get(), window, &hint)) {
            continue;
        }
        std::string name = hint.res_class ? hint.res_class : "";
        // Both strings of the hint are Xlib's to allocate and the caller's to free, so the class
        // is copied first.
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }
    return "";
}

}  // namespace velunor::e2e
