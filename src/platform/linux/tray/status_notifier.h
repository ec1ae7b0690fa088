// The tray on Linux: a StatusNotifierItem on the session bus with its menu exported over
// dbusmenu, while a StatusNotifier host (a panel) is there to show it; a GtkStatusIcon in the
// XEmbed notification area whenever none is, so the program is never left without a way back
// to its hidden window. A left click on either is reported as a released left-button click;
// the menu opens the host's usual way (right button).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/tray.h"

namespace velunor::platform::linux_desktop {

class StatusNotifierTray {
public:
    // An error text when the icon cannot be read or the menu cannot be built.
    static std::expected<std::unique_ptr<StatusNotifierTray>, std::string> create(TrayConfig config);
    ~StatusNotifierTray();
    StatusNotifierTray(const StatusNotifierTray&) = delete;
    StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

    struct State;

private:
    explicit StatusNotifierTray(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace velunor::platform::linux_desktop
