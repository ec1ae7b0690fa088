#include "clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velunor::e2e {

std::optional<std::string> clipboard_text() {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return std::nullopt;
    Display* d = display.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom target = XInternAtom(d, "VELUNOR_TEST_CLIPBOARD", False);
    XConvertSelection(d, clipboard, utf8, target, window, CurrentTime);
    XFlush(d);

    XEvent event{};
    bool answered = false;
    for (int i = 0; i < 250 && !answered; ++i) {
        answered = XCheckTypedWindowEvent(d, window, SelectionNotify, &event);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::optional<std::string> text;
    if (answered && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, window, target, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                               &remaining, &data) == Success) {
            std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
            if (data && format == 8) text.emplace(reinterpret_cast<const char*>(data), items);
        }
    }
    XDestroyWindow(d, window);
    return text;
}

}  // namespace velunor::e2e
