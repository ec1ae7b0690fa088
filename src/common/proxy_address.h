// "host:port" of a proxy URL as libcurl reads it ("http://ana@proxy:3128/" → "proxy:3128"): the
// form the program names a proxy in, with curl's port 1080 when none is written.
#pragma once

#include <string>
#include <string_view>

namespace velunor {

inline std::string proxy_host_port(std::string_view proxy) {
    if (const auto scheme = proxy.find("://"); scheme != std::string_view::npos) proxy.remove_prefix(scheme + 3);
    proxy = proxy.substr(0, proxy.find_first_of("/?#"));
    if (const auto at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    const auto bracket = proxy.rfind(']');
    const auto colon = proxy.rfind(':');
    const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    return std::string(proxy) + (has_port ? "" : ":1080");
}

}  // namespace velunor
