/*
 * Turns a page's text into a BridgeMessage or a refusal, checking size first, then nesting, then
 * the parsed fields.
 */
#include "platform/bridge_message.h"

#include "platform/json_limits.h"

namespace velunor::platform {

std::expected<BridgeMessage, std::string> decode_bridge_message(std::string_view text) {
    if (text.size() > kMaxBridgeMessageBytes) {
        return std::unexpected("mensagem da página grande demais (mais de " +
                               std::to_string(kMaxBridgeMessageBytes / (1024 * 1024)) + " MiB)");
    }
    if (!json_nested_within(text)) {
        return std::unexpected("mensagem da página aninhada demais (mais de " +
                               std::to_string(kMaxJsonDepth) + " níveis)");
    }
    // With exceptions off, malformed text parses to a discarded value, which fails is_object()
    // just as an array or a number does.
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::unexpected(std::string("mensagem inválida da página"));
    const auto command = parsed.find("cmd");
    const auto args = parsed.find("args");
    const auto key = parsed.find("key");
    // The end test comes first because an end iterator must not be dereferenced. An absent args or
    // key passes, but a null one is refused: {"cmd":"x","args":null} fails.
    if (command == parsed.end() || !command->is_string() || (args != parsed.end() && !args->is_object()) ||
        (key != parsed.end() && !key->is_string())) {
        return std::unexpected(std::string("mensagem inválida da página"));
    }
    BridgeMessage message;
    message.command = command->get<std::string>();
    message.args = args != parsed.end() ? std::move(*args) : nlohmann::json::object();
    if (key != parsed.end()) message.key = key->get<std::string>();
    return message;
}

}  // namespace velunor::platform
