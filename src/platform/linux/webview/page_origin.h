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

// Whether a window showing `current` may go to `target`, an address of its own origin. A
// clicked link may only move within the page (to a fragment, as a footnote's link does): a link
// to another of the program's addresses, or to one of its files, would take the window away
// from the page it runs, with the open conversation and the draft, and no way back. The
// program's own loads (the start page, a reload after the web process ended) are not clicks.
inline bool own_navigation_allowed(std::string_view current, std::string_view target, bool link_clicked) {
    if (!link_clicked) return true;
    const auto fragment = target.find('#');
    return fragment != std::string_view::npos && target.substr(0, fragment) == current.substr(0, current.find('#'));
}

}  // namespace velunor::platform::linux_desktop
