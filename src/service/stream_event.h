// What one server-sent event of a chat answer means to the page: pieces of answer text
// ("token") and of the model's reasoning ("reasoning"), taken from the event's data lines,
// each of which carries one incremental chat-completion chunk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::service {

struct StreamEvent {
    std::string type;  // "token" or "reasoning"
    std::string text;  // never empty
};

// Members in the order type, text.
nlohmann::ordered_json to_json(const StreamEvent& event);
std::string to_json_text(const StreamEvent& event);

// Reads one complete event (its bytes, terminating blank line included) and calls `push`
// for each piece it carries, in order. Its lines may end in LF, CR LF or CR. Lines that are
// not "data:" lines, "[DONE]", payloads that are not JSON and chunks without a usable
// "choices" push nothing.
void read_stream_event(std::string_view event, const std::function<void(StreamEvent)>& push);

}  // namespace velunor::service
