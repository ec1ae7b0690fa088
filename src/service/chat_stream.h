// Sending a message of a conversation and passing the answer to the page while it is being
// written: every piece of answer or reasoning text becomes a StreamEvent as soon as the
// server-sent event carrying it is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/stop_switch.h"
#include "service/api_state.h"
#include "service/result.h"
#include "service/stream_event.h"

namespace velunor::service {

struct ChatStreamRequest {
    std::int64_t conversation_id = 0;
    std::string content;
    std::optional<std::vector<std::int64_t>> attachment_ids;
    std::optional<bool> consent_auto_route;
};

// Sends a StreamEvent to the page's channel. A failure to deliver is the emitter's to
// swallow; the stream is read to its end regardless.
using Emit = std::function<void(const StreamEvent& event)>;

// The request body: {"attachment_ids"?, "consent_auto_route"?, "content"}, compact, keys
// ascending; the ids only when there is at least one, the consent only when it is true.
std::string chat_request_body(const ChatStreamRequest& request);

// POST /app/conversations/{id}/messages. Every `emit` happens on the network thread, in
// order, before `done`, which resolves with null when the service ends the stream. An answer
// of 400 or above rejects with error_from_answer and emits nothing; a stream broken off
// rejects with connection_error after the events already emitted. A stream ended through
// `stop` resolves with null too, after the events emitted before it ended (none when it was
// stopped before it was sent). `requester` as in net::Request.
void chat_stream(ApiState& state, ChatStreamRequest request, Emit emit, Done done,
                 std::shared_ptr<net::StopSwitch> stop = nullptr, std::string requester = {});

}  // namespace velunor::service
