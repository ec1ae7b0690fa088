// The origin of a URL (scheme, host and port): what decides whether a redirect or a cookie
// stays with the server it belongs to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velunor::net {

// "scheme://host:port" in lower case, the port written out even when it is the scheme's
// default; nothing when `url` is not an absolute http or https URL.
std::optional<std::string> origin_of(std::string_view url);

// The absolute URL that `reference` (a redirect's Location) names when read against `base`.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference);

}  // namespace velunor::net
