// The desktop's save dialog: GtkFileChooserNative, which goes through the desktop portal where
// GTK uses one and is GTK's own file chooser otherwise.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace velunor::platform::linux_desktop {

// Asks where to save `file_name`, starting in the user's documents folder (the home folder when
// there is none), modal to `parent`, asking before it replaces a file. `done` runs once, on the
// main loop after this returns, with the chosen local path or with nothing when the user
// cancelled. One dialog at a time: a request while one is open is answered with nothing.
void show_save_dialog(GtkWindow* parent, const std::string& file_name,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace velunor::platform::linux_desktop
