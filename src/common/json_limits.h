// How deeply nested a JSON document the program reads at most, from the page or from the
// service. Writing JSON out again is recursive, so an absurdly deep document would overflow
// the stack of whichever thread serialises it; no real message or answer comes near this.
#pragma once

#include <cstddef>
#include <string_view>

namespace velunor {

inline constexpr std::size_t kMaxJsonDepth = 128;

// Counts brackets outside strings, without parsing: a malformed document is left for the
// parser to refuse. Linear, and it never recurses.
inline bool json_nested_within(std::string_view text, std::size_t limit = kMaxJsonDepth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace velunor
