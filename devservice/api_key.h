// Personal API keys: "vlr-" and 40 random letters and digits. The service keeps only a key's
// SHA-256 digest and its first twelve characters; the whole key is shown once, at creation.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "devservice/state.h"

namespace velunor::devservice {

inline constexpr std::size_t kKeyPrefixChars = 12;

// The new key and its record (without an id yet).
std::pair<std::string, ApiKeyRecord> new_api_key(std::int64_t user_id, std::optional<std::string> label, Instant at);

}  // namespace velunor::devservice
