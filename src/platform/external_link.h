// The links the program hands to the user's default programs: http and https with a host
// part, mailto and tel, the scheme in any letter case. Everything else (file:, javascript:,
// custom schemes) is refused, so a link in an answer can never open a local program.
#pragma once

#include <string_view>

#include "common/ascii.h"

namespace velunor::platform {

inline bool is_external_link(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = uri.substr(0, colon);
    const bool web = ascii::equal_ignoring_case(scheme, "http") || ascii::equal_ignoring_case(scheme, "https");
    if (web) return uri.substr(colon).starts_with("://");
    return ascii::equal_ignoring_case(scheme, "mailto") || ascii::equal_ignoring_case(scheme, "tel");
}

}  // namespace velunor::platform
