/*
 * Turns one key combination into press and release callbacks. register_shortcut translates the key
 * and modifiers into a keycode and mask, grabs them on the root window once per lock variant and
 * keeps the pair in grabbed_. The filter compares native key events with that pair and uses
 * pressed_ to make presses and releases alternate. unregister_all gives the grabs back but leaves
 * the filter installed until the destructor; with grabbed_ empty, it lets events through.
 */
#include "platform/linux/shortcuts/x11_shortcuts.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <array>

#include "platform/linux/shortcuts/keysym_names.h"

namespace velunor::platform::linux_desktop {

namespace {

// XStringToKeysym also answers NoSymbol for a name it doesn't know, so the caller has a single
// failure value to test.
KeySym keysym_of(const std::string& key) {
    const std::string name = keysym_name(key);
    return name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
}

unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & Shortcut::ctrl) mask |= ControlMask;
    if (modifiers & Shortcut::shift) mask |= ShiftMask;
    if (modifiers & Shortcut::alt) mask |= Mod1Mask;
    if (modifiers & Shortcut::super) mask |= Mod4Mask;
    return mask;
}

// Caps Lock and Num Lock (Mod2 on every common layout) must not stop the shortcut.
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Cleared from an event's state before the comparison: Ctrl+Shift with Num Lock arrives as 21, and
// 21 without bits 2 and 16 is 5, the stored mask.
constexpr unsigned kIgnoredModifiers = LockMask | Mod2Mask;

// Null both without a display and on another backend such as Wayland, where the X11 calls on the
// display would be invalid.
GdkDisplay* x11_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

X11Shortcuts::X11Shortcuts(std::function<void(ShortcutState, const Activation&)> on_event) : on_event_(std::move(on_event)) {}

X11Shortcuts::~X11Shortcuts() {
    // The filter holds a bare pointer to this object, so it has to go before the object does.
    if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), filter, this);
}

GdkFilterReturn X11Shortcuts::filter(void* native, GdkEvent*, void* data) {
    auto* self = static_cast<X11Shortcuts*>(data);
    const auto* event = static_cast<XEvent*>(native);
    if ((event->type != KeyPress && event->type != KeyRelease) || !self->grabbed_) return GDK_FILTER_CONTINUE;
    const auto [keycode, mask] = *self->grabbed_;
    const bool press = event->type == KeyPress;
    if (event->xkey.keycode != keycode) return GDK_FILTER_CONTINUE;
    // People often let go of the modifiers before the key, so a release ends the press whatever
    // is still held; missing it would swallow every later press.
    if (press && (event->xkey.state & ~kIgnoredModifiers) != mask) return GDK_FILTER_CONTINUE;
    // A release whose press was not counted, for instance one made with other modifiers, belongs
    // to someone else and passes on.
    if (!press && !self->pressed_) return GDK_FILTER_CONTINUE;
    // A held key repeats its press; only the first one counts.
    if (press == self->pressed_) return GDK_FILTER_REMOVE;
    self->pressed_ = press;
    self->on_event_(press ? ShortcutState::pressed : ShortcutState::released,
                    Activation{.timestamp = static_cast<std::uint32_t>(event->xkey.time)});
    return GDK_FILTER_REMOVE;
}

std::optional<std::string> X11Shortcuts::register_shortcut(const Shortcut& shortcut) {
    GdkDisplay* display = x11_display();
    if (!display) return std::string("o sistema de janelas não é X11");
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const KeySym keysym = keysym_of(shortcut.key);
    // XKeysymToKeycode gives 0 when no key on the current keyboard produces the keysym.
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(x, keysym);
    if (keycode == 0) return "o teclado não tem a tecla \"" + shortcut.key + "\"";
    const unsigned mask = x_modifiers(shortcut.modifiers);
    const Window root = DefaultRootWindow(x);

    // A combination held by another client comes back as an asynchronous X error, not a return
    // value, and untrapped it would end the program. Popping the trap waits for the server's
    // answers to all four grabs.
    gdk_x11_display_error_trap_push(display);
    for (unsigned variant : kLockVariants) {
        XGrabKey(x, keycode, mask | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(display) != 0) {
        // Part of the combination may be ours now; give back what was taken.
        gdk_x11_display_error_trap_push(display);
        for (unsigned variant : kLockVariants) XUngrabKey(x, keycode, mask | variant, root);
        gdk_x11_display_error_trap_pop_ignored(display);
        return std::string("outro programa já usa essa combinação");
    }
    grabbed_ = {keycode, mask};
    pressed_ = false;
    if (!filtering_) {
        // Repeats of a held key then arrive as presses alone, without a release between them.
        XkbSetDetectableAutoRepeat(x, True, nullptr);
        gdk_window_add_filter(gdk_get_default_root_window(), filter, this);
        filtering_ = true;
    }
    return std::nullopt;
}

std::optional<std::string> X11Shortcuts::unregister_all() {
    if (!grabbed_) return std::nullopt;
    GdkDisplay* display = x11_display();
    if (!display) return std::string("o sistema de janelas não é X11");
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const auto [keycode, mask] = *grabbed_;
    gdk_x11_display_error_trap_push(display);
    for (unsigned variant : kLockVariants) XUngrabKey(x, keycode, mask | variant, DefaultRootWindow(x));
    const int error = gdk_x11_display_error_trap_pop(display);
    // The state is cleared even when the ungrab reported an error, so the filter stops matching.
    grabbed_.reset();
    pressed_ = false;
    if (error != 0) return "não consegui liberar o atalho anterior (erro X " + std::to_string(error) + ")";
    return std::nullopt;
}

}  // namespace velunor::platform::linux_desktop
