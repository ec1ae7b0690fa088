#include "close_request.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace velunor::e2e {

namespace {

Window find_by_title(Display* display, Window root, const std::string& title) {
    Window parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            const bool match = title == name;
            XFree(name);
            if (match) return children[i];
        }
        if (Window found = find_by_title(display, children[i], title)) return found;
    }
    return 0;
}

}  // namespace

bool request_close(const std::string& title) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return false;
    const Window window = find_by_title(display.get(), DefaultRootWindow(display.get()), title);
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());
    return true;
}

}  // namespace velunor::e2e
