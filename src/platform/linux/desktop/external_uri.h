// Hands a link the program does not show itself to the user's default program.
#pragma once

#include <string>

namespace velunor::platform::linux_desktop {

// Only links that pass is_external_link are handed over, as external_link_target makes them.
// True when opened.
bool open_external_uri(const std::string& uri);

}  // namespace velunor::platform::linux_desktop
