// Keys held down in a window, so that it is hidden only once they are up. A window hidden while
// one of its keys is down never sees that key come up (the release goes to whichever window has
// the focus next), and the web view in it then drops the next key pressed there: the first
// letter of every question typed into the quick-ask window after Escape had sent it away.
#pragma once

#include <gtk/gtk.h>

namespace velunor::platform::linux_desktop {

// Starts watching the window's keys. Once per window, when it is made.
void track_held_keys(GtkWindow* window);

// Hides the window now when no key is down in it, else as soon as the last one comes up (that
// release is kept from the web view, which could no longer answer for it), or after half a
// second should a release never arrive.
void hide_when_keys_are_up(GtkWindow* window);

// Showing the window again calls off a hide still waiting for its keys.
void cancel_pending_hide(GtkWindow* window);

}  // namespace velunor::platform::linux_desktop
