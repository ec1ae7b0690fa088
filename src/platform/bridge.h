// The shell's half of the page bridge, free of any webview type: one invocation of a command by
// a page, its single answer, and the channels and events through which the shell pushes to pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::platform {

using Json = nlohmann::json;

// Serialises for the page. Text from the network may hold invalid UTF-8; it is replaced
// rather than allowed to abort the answer.
inline std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Exactly one answer reaches the page: the first resolve or reject wins, later ones are
// dropped. Thread-safe; the answer itself is delivered on the main loop.
class Reply {
public:
    virtual ~Reply() = default;
    // `text` is one serialised JSON value.
    virtual void resolve_text(std::string text) = 0;
    virtual void reject_text(std::string text) = 0;

    void resolve(const Json& value) { resolve_text(json_text(value)); }
    void reject(const Json& error) { reject_text(json_text(error)); }
    // A plain message: the bridge's own refusals and the shell's message-only failures.
    void reject_message(std::string_view message) { reject(Json(std::string(message))); }
};

// A channel the page created for one call. Thread-safe; messages reach the page's callback
// in sending order. Sending to a page that is gone is silently dropped.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void send_text(std::string text) = 0;
    // The number the page gave the channel; unique among the channels of one page load.
    virtual std::uint64_t id() const = 0;

    void send(const Json& message) { send_text(json_text(message)); }
};

struct Invocation {
    std::string window;  // label of the calling window
    std::string command;
    Json args;           // always an object
    std::shared_ptr<Reply> reply;
    // The shell side of a channel the page passed as an argument of this call. The call's
    // answer reaches the page only after every message sent on its channels.
    std::function<std::shared_ptr<Channel>(std::uint64_t id)> open_channel;
};

class Bridge {
public:
    virtual ~Bridge() = default;
    // To every window when `target` is empty, else to the window with that label. Main loop only.
    virtual void emit(const std::optional<std::string>& target, std::string_view event,
                      const Json& payload) = 0;
};

}  // namespace velunor::platform
