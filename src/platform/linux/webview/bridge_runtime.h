// The script injected into every page: the page's side of the bridge.
#pragma once

#include <string>

namespace velunor::platform::linux_desktop {

// The runtime with the window's label and key filled in.
std::string bridge_runtime_for(const std::string& window_label, const std::string& window_key);

}  // namespace velunor::platform::linux_desktop
