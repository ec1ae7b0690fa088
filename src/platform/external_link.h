// The links the program hands to the user's default programs: http and https with a host
// part, mailto and tel, the scheme in any letter case. Everything else (file:, javascript:,
// custom schemes) is refused, so a link in an answer can never open a local program, and so is
// any link holding a control character.
#pragma once

#include <string_view>

#include "common/ascii.h"

namespace velunor::platform {

inline bool is_external_link(std::string_view uri) {
    // A control character (a line break, a NUL) could smuggle a second argument or another
    // address into the program that opens the link.
    for (char c : uri) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = uri.substr(0, colon);
    const bool web = ascii::equal_ignoring_case(scheme, "http") || ascii::equal_ignoring_case(scheme, "https");
    if (web) return uri.substr(colon).starts_with("://");
    return ascii::equal_ignoring_case(scheme, "mailto") || ascii::equal_ignoring_case(scheme, "tel");
}

}  // namespace velunor::platform
