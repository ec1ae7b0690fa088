// Showing a window with the keyboard focus. Window managers that prevent focus stealing (and
// Wayland compositors) give the focus only to a window raised in answer to a recent user
// action, so the action's evidence goes with the request:
//
// - X11, a time known (the key press's or click's server time, or the "_TIME" of a
//   startup-notification id): a hidden window maps with it as its user time
//   (_NET_WM_USER_TIME), a shown one asks for the focus with it (_NET_ACTIVE_WINDOW). A time
//   later than the server's clock is taken as the server's current time: it comes from another
//   process (a launcher's id handed over the session bus, a panel's click), and a time in the
//   future would outrank every real gesture still to come. The same bound holds for the user
//   time GTK keeps for the whole display, which every window maps with.
// - X11, no time known: the window asks as a pager would (_NET_ACTIVE_WINDOW with source 2, the
//   current server time), which is how a user's own choice in a task list arrives.
// - Wayland: the activation token (xdg-activation) goes to the compositor with the request.
//
// A startup-notification id also ends the launcher's busy cursor once the window is shown.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/activation.h"

namespace velunor::platform::linux_desktop {

// Shows `window` (if hidden), raises it and asks for the keyboard focus for it.
void present_window(GtkWindow* window, const Activation& activation);

// The time a startup-notification id carries after "_TIME" (as launchers write it), or 0.
std::uint32_t startup_id_time(std::string_view startup_id);

// `claimed`, or `server_now` when `claimed` is later. X server times are milliseconds that wrap
// at 32 bits, so "later" is serial: (int32_t)(claimed - server_now) > 0. 0 (no time) stays 0.
std::uint32_t time_no_later_than(std::uint32_t claimed, std::uint32_t server_now);

// The id as GTK may be given it: GTK reads the time after an id's last "_TIME" itself, more
// leniently than startup_id_time (octal, hexadecimal, a number before other text), so that part
// becomes startup_id_time's reading capped with time_no_later_than, in decimal. An id as
// launchers write it, with a time not later than `server_now`, comes back unchanged, and so does
// an id without "_TIME".
std::string startup_id_no_later_than(std::string_view startup_id, std::uint32_t server_now);

}  // namespace velunor::platform::linux_desktop
