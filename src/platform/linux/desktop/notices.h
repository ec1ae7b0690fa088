// The program's desktop notifications, sent through GApplication: GLib hands them to the
// desktop's notification service (the shell's own, a portal, or org.freedesktop.Notifications)
// and, when the user picks a notification's default action, activates the application action
// "open-conversation" with the conversation's number.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>

#include "platform/desktop.h"

namespace velunor::platform::linux_desktop {

// Answers every "open-conversation" activation with `on_open`. Call before the application
// registers. The action is on the session bus like the application's others, so the number
// may come from any program there.
void accept_notice_actions(GApplication* application, std::function<void(std::int64_t)> on_open);

// Shows `notice` under its id, replacing an earlier notice with that id.
void send_desktop_notice(GApplication* application, const Notice& notice);

}  // namespace velunor::platform::linux_desktop
