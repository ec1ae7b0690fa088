// The bridge's wire format, as text, free of any webview type: what the page posts, what the
// shell answers, and the scripts that push channel messages and events into a page. The page's
// half is bridge_runtime.js.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::platform::linux_desktop {

// Far above any real message: the longest is a chat message or a request body typed or pasted
// by the user. Files never travel through the bridge, only their paths.
inline constexpr std::size_t kMaxPageMessageBytes = 8 * 1024 * 1024;

struct PageMessage {
    std::string command;
    nlohmann::json args;  // always an object
    std::string key;      // the window's key the runtime sends along; empty when absent
};

// `text` is the JSON the runtime posts: {"cmd": text, "args"?: object, "key"?: text}. Anything
// else is refused with the bridge's own message, and so is, before it is parsed, a message over
// kMaxPageMessageBytes (it would hold the main loop for seconds) or nested deeper than
// kMaxJsonDepth (writing its arguments out again would overflow a stack).
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

// How many messages the shell sent on one channel of the call being answered.
struct ChannelCount {
    std::uint64_t id = 0;
    std::uint64_t sent = 0;
};

// {"ok":true,"value":V} or {"ok":false,"error":V}, plus "sent":{id:count} when the call had
// channels. `value` is one serialised JSON value, copied as it stands so that the order of its
// members survives.
std::string reply_envelope(bool ok, std::string_view value, std::span<const ChannelCount> channels);

// A script delivering message `seq` of channel `id`; `message` is one serialised JSON value.
std::string channel_script(std::uint64_t id, std::uint64_t seq, std::string_view message);

// One script delivering `messages` (each one serialised JSON value) as messages `first`,
// `first` + 1, ... of channel `id`, in that order.
std::string channel_script(std::uint64_t id, std::uint64_t first, std::span<const std::string> messages);

// A script delivering an event to every listener of the page.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace velunor::platform::linux_desktop
