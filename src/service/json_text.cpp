/*
 * Turns text into a JSON value or nothing; nesting is checked on the raw text first, so a too deep
 * document is refused before it is parsed.
 */
#include "service/json_text.h"

namespace velunor::service {

std::optional<Json> parse_json(std::string_view text) {
    if (!json_nested_within(text)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velunor::service
