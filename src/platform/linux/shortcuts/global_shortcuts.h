// The program's one system-wide shortcut on whichever window system the display runs: a key
// grab of its own on X11, the desktop portal's GlobalShortcuts anywhere else (Wayland), where
// no program may grab keys. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/activation.h"
#include "platform/shortcut.h"

namespace velunor::platform::linux_desktop {

class X11Shortcuts;
class PortalShortcuts;

class GlobalShortcuts {
public:
    // `app_id` and `description` name the program and the shortcut to a portal; `on_event` runs
    // for every press and release, with what the window system tells of the user's action.
    GlobalShortcuts(std::string app_id, std::string description,
                    std::function<void(ShortcutState, const Activation&)> on_event);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // `done` runs once, with nothing when the shortcut is in force or the system's reason for
    // refusing it: at once on X11, once the portal has answered (the user may be asked) elsewhere.
    void register_shortcut(const Shortcut& shortcut, std::function<void(std::optional<std::string>)> done);
    std::optional<std::string> unregister_all();

private:
    std::unique_ptr<X11Shortcuts> x11_;
    std::unique_ptr<PortalShortcuts> portal_;
};

}  // namespace velunor::platform::linux_desktop
