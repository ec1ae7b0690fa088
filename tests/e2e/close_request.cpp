/*
 * Finds a window by its title and sends it the WM_DELETE_WINDOW message, leaving the program to
 * decide what to do. True means that the message was sent, not that the window closed.
 */
#include "close_request.h"

#include <X11/Xlib.h>

#include <memory>

#include "x11_windows.h"

namespace velunor::e2e {

bool request_close(const std::string& title) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return false;
    const Window window = find_window_by_title(display.get(), DefaultRootWindow(display.get()), title);
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 the data travels as longs: first the protocol's atom, then a timestamp.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());
    return true;
}

}  // namespace velunor::e2e
