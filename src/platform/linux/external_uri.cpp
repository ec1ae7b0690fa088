#include "platform/linux/external_uri.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace velunor::platform::linux_desktop {

bool is_external_scheme(const std::string& uri) {
    // A control character (a line break, a NUL) could smuggle a second argument or another
    // address into the program that opens the link.
    const bool control = std::any_of(uri.begin(), uri.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) return false;
    const auto colon = uri.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = uri.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
    if (std::find(allowed.begin(), allowed.end(), scheme) == allowed.end()) return false;
    // The http(s) forms need a host.
    return (scheme != "http" && scheme != "https") || uri.compare(colon, 3, "://") == 0;
}

bool open_external_uri(const std::string& uri) {
    if (!is_external_scheme(uri)) return false;
    return g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
}

}  // namespace velunor::platform::linux_desktop
