/*
 * Splits one complete server-sent event into lines, parses the payload of each data line as its
 * own JSON chunk and pushes the texts found in it. Anything of an unexpected shape is skipped
 * without an error, so one odd line does not stop the lines after it. The pushed events own their
 * text and can outlive both the event bytes and the parsed chunk.
 */
#include "service/stream_event.h"

#include "service/json_text.h"
#include "service/utf8.h"

namespace velunor::service {

nlohmann::ordered_json to_json(const StreamEvent& event) {
    nlohmann::ordered_json json;
    json["type"] = event.type;
    json["text"] = event.text;
    return json;
}

std::string to_json_text(const StreamEvent& event) {
    return to_json(event).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The pointer leads into `object` and is valid while that value lives. The object test comes first
// because `delta` or `message` may be null or another type.
const Json* non_empty_string(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return nullptr;
    }
    return &*found;
}

void read_chunk(const Json& chunk, const std::function<void(StreamEvent)>& push) {
    if (!chunk.is_object()) return;
    const auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) return;
    // The first choice alone is read; further ones in the same chunk are ignored.
    const Json& choice = choices->front();
    if (!choice.is_object()) return;
    if (const auto delta = choice.find("delta"); delta != choice.end()) {
        // Within one chunk answer text goes out before reasoning, whatever order the members had.
        if (const Json* text = non_empty_string(*delta, "content")) push({"token", text->get<std::string>()});
        if (const Json* text = non_empty_string(*delta, "reasoning_content")) {
            push({"reasoning", text->get<std::string>()});
        }
    }
    // A choice may carry a whole "message" instead of increments; its content is passed on as a
    // token too.
    if (const auto message = choice.find("message"); message != choice.end()) {
        if (const Json* text = non_empty_string(*message, "content")) push({"token", text->get<std::string>()});
    }
}

}  // namespace

void read_stream_event(std::string_view event, const std::function<void(StreamEvent)>& push) {
    // The event is complete, so a multi-byte character split across pieces is whole again.
    const std::string text = utf8_lossy(event);
    std::string_view rest = text;
    while (!rest.empty()) {
        // A line ends in LF, CR LF or, in a stream whose line ends a proxy rewrote, a lone CR.
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // CR LF must count as one ending. In "data: x\r\n\r\n" the first CR is at 7, so the next
        // line starts at 9; that line is empty and is skipped. Without any line ending the rest of
        // the text is the last line.
        const std::size_t next = end == std::string_view::npos ? rest.size()
                                 : rest.substr(end).starts_with("\r\n") ? end + 2
                                                                         : end + 1;
        rest.remove_prefix(next);
        if (!line.starts_with("data:")) continue;
        std::string_view payload = line.substr(5);
        // One space after the colon belongs to the format; further spaces stay in the payload.
        if (payload.starts_with(' ')) payload.remove_prefix(1);
        if (payload.empty() || payload == "[DONE]") continue;
        if (const auto chunk = parse_json(payload)) read_chunk(*chunk, push);
    }
}

}  // namespace velunor::service
