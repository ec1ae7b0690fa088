// Reading and writing the service's JSON. Reading refuses documents nested deeper than
// kMaxJsonDepth, the limit the page bridge holds too: the answer ends up serialised again for
// the page, and serialising is recursive. Writing is compact with object members in ascending
// key order, and never throws on bad UTF-8 in a string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json_limits.h"

namespace velunor::service {

using Json = nlohmann::json;


// Nothing when `text` is not one JSON value (an empty text is not JSON) or is nested deeper
// than kMaxJsonDepth.
std::optional<Json> parse_json(std::string_view text);

std::string compact_json(const Json& value);

}  // namespace velunor::service
