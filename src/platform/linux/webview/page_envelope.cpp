/*
 * Translates between the bridge's JSON text and C++ values, and builds the scripts pushed into a
 * page. Incoming text passes the size and nesting limits before it is parsed. Outgoing values are
 * spliced in unchecked, so callers must pass complete serialised JSON.
 */
#include "platform/linux/webview/page_envelope.h"

#include "common/json_limits.h"
#include "platform/bridge.h"

namespace velunor::platform::linux_desktop {

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
    if (text.size() > kMaxPageMessageBytes) {
        return std::unexpected("mensagem da página grande demais (mais de " +
                               std::to_string(kMaxPageMessageBytes / (1024 * 1024)) + " MiB)");
    }
    if (!json_nested_within(text)) {
        return std::unexpected("mensagem da página aninhada demais (mais de " + std::to_string(kMaxJsonDepth) +
                               " níveis)");
    }
    // Without exceptions, bad syntax yields a discarded value, which is not an object, so the next
    // check catches both cases.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::unexpected("mensagem inválida da página");
    auto cmd = parsed.find("cmd");
    auto args = parsed.find("args");
    auto key = parsed.find("key");
    // Only "cmd" is required, but an optional member that is present must have the right type:
    // "args": null is refused, not treated as absent.
    if (cmd == parsed.end() || !cmd->is_string() || (args != parsed.end() && !args->is_object()) ||
        (key != parsed.end() && !key->is_string())) {
        return std::unexpected("mensagem inválida da página");
    }
    PageMessage message{cmd->get<std::string>(), Json::object(), ""};
    if (args != parsed.end()) message.args = std::move(*args);
    if (key != parsed.end()) message.key = key->get<std::string>();
    return message;
}

std::string reply_envelope(bool ok, std::string_view value, std::span<const ChannelCount> channels) {
    std::string envelope = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    envelope += value;
    if (!channels.empty()) {
        Json sent = Json::object();
        // JSON member names are text, hence the conversion. Value 5 with three messages sent on
        // channel 2 gives {"ok":true,"value":5,"sent":{"2":3}}.
        for (const ChannelCount& channel : channels) sent[std::to_string(channel.id)] = channel.sent;
        envelope += R"(,"sent":)";
        envelope += sent.dump();
    }
    envelope += '}';
    return envelope;
}

std::string channel_script(std::uint64_t id, std::uint64_t seq, std::string_view message) {
    // The guard makes the script do nothing in a page that lacks the runtime object.
    std::string script = "window.__VELUNOR__&&window.__VELUNOR__.__channel(";
    script += std::to_string(id);
    script += ',';
    script += std::to_string(seq);
    script += ',';
    script += message;
    script += ')';
    return script;
}

std::string channel_script(std::uint64_t id, std::uint64_t first, std::span<const std::string> messages) {
    if (messages.size() == 1) return channel_script(id, first, messages.front());
    const std::string call = "r.__channel(" + std::to_string(id) + ',';
    // An upper estimate that avoids regrowth: 64 covers the wrapper, and 24 covers a sequence
    // number of up to 20 digits with its punctuation.
    std::size_t size = 64;
    for (const std::string& message : messages) size += call.size() + message.size() + 24;
    std::string script;
    script.reserve(size);
    // The runtime object is looked up once and passed in as `r`. Channel 4, first 7 and messages 1
    // and 2 produce r.__channel(4,7,1);r.__channel(4,8,2); inside the wrapper.
    script += "(r=>{if(r){";
    for (const std::string& message : messages) {
        script += call;
        script += std::to_string(first++);
        script += ',';
        script += message;
        script += ");";
    }
    script += "}})(window.__VELUNOR__)";
    return script;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
    return "window.__VELUNOR__&&window.__VELUNOR__.__event(" + json_text(Json(std::string(event))) +
           "," + json_text(payload) + ")";
}

}  // namespace velunor::platform::linux_desktop
