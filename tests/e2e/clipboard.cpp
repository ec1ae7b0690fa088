/*
 * Fetches clipboard contents through X11 selections. Each request opens its own display connection
 * and a tiny window that is never shown, asks the selection's owner to convert the data to one
 * target, and reads the reply from a property on that window. The public functions differ in the
 * target they ask for and the item width they accept: 8 bits for text and data, 32 for the list of
 * targets.
 */
#include "clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velunor::e2e {

namespace {

struct Answer {
    Atom type = None;
    int format = 0;
    std::string bytes;
};

// Asks the owner of CLIPBOARD to convert it to `target` and waits for the answer.
std::optional<Answer> convert(const char* target_name) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return std::nullopt;
    Display* d = display.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom target = XInternAtom(d, target_name, False);
    const Atom property = XInternAtom(d, "VELUNOR_TEST_CLIPBOARD", False);
    XConvertSelection(d, clipboard, target, property, window, CurrentTime);
    XFlush(d);

    XEvent event{};
    bool answered = false;
    // 250 rounds of 20 ms: an owner that does not reply costs about five seconds.
    for (int i = 0; i < 250 && !answered; ++i) {
        answered = XCheckTypedWindowEvent(d, window, SelectionNotify, &event);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::optional<Answer> answer;
    // A reply whose property is None is the owner's refusal of this target.
    if (answered && event.xselection.property != None) {
        Answer got;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so up to 4 MiB is read; True deletes the property once it
        // has been read to its end.
        if (XGetWindowProperty(d, window, property, 0, 1 << 20, True, AnyPropertyType, &got.type, &got.format, &items,
                               &remaining, &data) == Success) {
            std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
            // Xlib hands 32-bit items as longs.
            const std::size_t size = got.format == 32 ? sizeof(long) : static_cast<std::size_t>(got.format / 8);
            if (data) got.bytes.assign(reinterpret_cast<const char*>(data), items * size);
            answer = std::move(got);
        }
    }
    XDestroyWindow(d, window);
    return answer;
}

}  // namespace

std::optional<std::string> clipboard_text() { return clipboard_data("UTF8_STRING"); }

std::optional<std::string> clipboard_data(const std::string& target) {
    auto answer = convert(target.c_str());
    if (!answer || answer->format != 8) return std::nullopt;
    return answer->bytes;
}

std::vector<std::string> clipboard_targets() {
    std::vector<std::string> names;
    auto answer = convert("TARGETS");
    if (!answer || answer->format != 32) return names;
    // Atoms belong to the server, not to a connection, so a new connection can name those received
    // on the earlier one.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return names;
    const auto* atoms = reinterpret_cast<const long*>(answer->bytes.data());
    for (std::size_t i = 0; i < answer->bytes.size() / sizeof(long); ++i) {
        std::unique_ptr<char, int (*)(void*)> name(XGetAtomName(display.get(), static_cast<Atom>(atoms[i])), XFree);
        if (name) names.emplace_back(name.get());
    }
    return names;
}

}  // namespace velunor::e2e
