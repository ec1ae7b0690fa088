// System-wide shortcuts on X11: a passive key grab on the root window, for the combination with
// and without Caps Lock and Num Lock held, so the shortcut works whatever their state.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/activation.h"
#include "platform/shortcut.h"

namespace velunor::platform::linux_desktop {

class X11Shortcuts {
public:
    // `on_event` runs on the main loop for every press and release of the registered shortcut,
    // with the key event's server time.
    explicit X11Shortcuts(std::function<void(ShortcutState, const Activation&)> on_event);
    ~X11Shortcuts();
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    // Nothing on success; otherwise why the system refused it (another program holds the
    // combination, the keyboard has no such key, no X11 display). Replaces nothing: call
    // unregister_all first.
    std::optional<std::string> register_shortcut(const Shortcut& shortcut);
    std::optional<std::string> unregister_all();

private:
    // GDK's filter of the root window's native events; `native` is an XEvent.
    static GdkFilterReturn filter(void* native, GdkEvent* event, void* self);

    std::function<void(ShortcutState, const Activation&)> on_event_;
    std::optional<std::pair<unsigned, unsigned>> grabbed_;  // keycode, modifier mask
    bool filtering_ = false;
    bool pressed_ = false;
};

}  // namespace velunor::platform::linux_desktop
