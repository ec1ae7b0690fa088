// Session tokens and API keys: made from the system's random source, kept only as digests, so
// that neither memory dumps of the state nor the state file can be replayed as credentials.
#pragma once

#include <string>
#include <string_view>

namespace velunor::devservice {

// `bytes` random bytes as lowercase hexadecimal.
std::string random_hex(std::size_t bytes);
// `length` random characters of [0-9A-Za-z].
std::string random_alnum(std::size_t length);
// SHA-256 of the text, lowercase hexadecimal.
std::string sha256_hex(std::string_view text);
// Comparison whose time does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace velunor::devservice
