// The links the program hands to the user's default programs: http and https with a host
// part, mailto and tel, the scheme in any letter case. Everything else (file:, javascript:,
// custom schemes) is refused, so a link in an answer can never open a local program, and so is
// any link holding a control character. A mail link is handed over with only the fields a
// message is written with.
#pragma once

#include <algorithm>
#include <array>
#include <string>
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

// The link as the default program gets it. A mail link keeps only its subject, body, cc and bcc
// fields (names in any case) and loses any fragment: mail programs honour others, such as
// attach= naming a file of the user's to send along. Other links are unchanged.
inline std::string external_link_target(std::string_view uri) {
    if (!ascii::starts_with_ignoring_case(uri, "mailto:")) return std::string(uri);
    uri = uri.substr(0, uri.find('#'));
    const auto question = uri.find('?');
    std::string target(uri.substr(0, question));
    if (question == std::string_view::npos) return target;
    static constexpr std::array<std::string_view, 4> kFields = {"subject", "body", "cc", "bcc"};
    char separator = '?';
    std::string_view fields = uri.substr(question + 1);
    while (!fields.empty()) {
        const auto amp = fields.find('&');
        const std::string_view field = fields.substr(0, amp);
        const std::string_view name = field.substr(0, field.find('='));
        if (std::ranges::any_of(kFields, [&](std::string_view kept) { return ascii::equal_ignoring_case(name, kept); })) {
            target += separator;
            target += field;
            separator = '&';
        }
        fields = amp == std::string_view::npos ? std::string_view{} : fields.substr(amp + 1);
    }
    return target;
}

}  // namespace velunor::platform
