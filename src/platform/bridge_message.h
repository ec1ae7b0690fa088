// Decoding one message a page posts to the shell: the JSON text
// {"cmd": name, "args": {...}, "key": the window's key}.
// Everything in it comes from the page, so it is bounded before it is parsed: a message too
// large would hold the main loop for seconds, one nested too deeply would overflow the stack
// when its arguments are written out again.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::platform {

// Far above any real message: the longest is a chat message or a request body typed or pasted
// by the user. Files never travel through the bridge, only their paths.
inline constexpr std::size_t kMaxBridgeMessageBytes = 8 * 1024 * 1024;

struct BridgeMessage {
    std::string command;
    nlohmann::json args;  // always an object
    std::string key;      // empty when the message carries none
};

// The message, or the bridge's own refusal (a Portuguese text for the page).
std::expected<BridgeMessage, std::string> decode_bridge_message(std::string_view text);

}  // namespace velunor::platform
