// The one origin whose pages may command the shell, and the scheme it is served under.
#pragma once

#include <string_view>

namespace velunor::platform::linux_desktop {

inline constexpr const char* kScheme = "velunor";
inline constexpr std::string_view kOrigin = "velunor://localhost";
inline constexpr const char* kStartPage = "velunor://localhost/index.html";

// True for the origin itself and any path under it; "velunor://localhost.evil" is not.
inline bool is_own_uri(std::string_view uri) {
    return uri.starts_with(kOrigin) && (uri.size() == kOrigin.size() || uri[kOrigin.size()] == '/');
}

}  // namespace velunor::platform::linux_desktop
