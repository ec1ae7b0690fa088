// Serves the embedded page under the program's own scheme, from memory, with the security
// headers every page of the program carries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/desktop.h"

namespace velunor::platform::linux_desktop {

struct AssetSource {
    std::function<std::optional<Resource>(std::string_view path)> resolve;
    std::string content_security_policy;
};

// Registers the scheme on `context` as secure and CORS-enabled. Requests outside the
// program's origin, and paths the source does not resolve, fail as "not found".
void register_asset_scheme(WebKitWebContext* context, AssetSource source);

}  // namespace velunor::platform::linux_desktop
