// The shortcut grammar's keys under the names XKB gives them. X11's key grabs and the desktop
// portal's triggers both name keys this way, so the two facilities share one table.
#pragma once

#include <string>
#include <string_view>

#include "platform/shortcut.h"

namespace velunor::platform::linux_desktop {

// The keysym name of one of the grammar's canonical keys: "a", "7", "F4", "space", "Return",
// "Page_Up", "apostrophe"; empty for a name the grammar does not produce.
std::string keysym_name(std::string_view key);

// The shortcut as a desktop portal trigger: the modifiers CTRL, ALT, SHIFT and LOGO in that
// order, then the keysym, joined by "+" ("ctrl+shift+space" becomes "CTRL+SHIFT+space").
std::string portal_trigger(const Shortcut& shortcut);

}  // namespace velunor::platform::linux_desktop
