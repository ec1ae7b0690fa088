// Showing a window with the keyboard focus. Window managers that prevent focus stealing (and
// Wayland compositors) give the focus only to a window raised in answer to a recent user
// action, so the action's evidence goes with the request:
//
// - X11, a time known (the key press's or click's server time, or the "_TIME" of a
//   startup-notification id): a hidden window maps with it as its user time
//   (_NET_WM_USER_TIME), a shown one asks for the focus with it (_NET_ACTIVE_WINDOW).
// - X11, no time known: the window asks as a pager would (_NET_ACTIVE_WINDOW with source 2, the
//   current server time), which is how a user's own choice in a task list arrives.
// - Wayland: the activation token (xdg-activation) goes to the compositor with the request.
//
// A startup-notification id also ends the launcher's busy cursor once the window is shown.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

#include "platform/activation.h"

namespace velunor::platform::linux_desktop {

// Shows `window` (if hidden), raises it and asks for the keyboard focus for it.
void present_window(GtkWindow* window, const Activation& activation);

// The time a startup-notification id carries after "_TIME" (as launchers write it), or 0.
std::uint32_t startup_id_time(std::string_view startup_id);

}  // namespace velunor::platform::linux_desktop
