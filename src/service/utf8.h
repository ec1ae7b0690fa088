// Turning received bytes into text: invalid UTF-8 never fails a read, each maximal invalid
// subsequence becomes one U+FFFD, so what the service sent stays readable around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velunor::service {

bool is_valid_utf8(std::string_view bytes);

std::string utf8_lossy(std::string_view bytes);

// The code point starting at byte `at` and its length in bytes; the length is 0 when the bytes
// there are not one well-formed sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view bytes, std::size_t at);

}  // namespace velunor::service
