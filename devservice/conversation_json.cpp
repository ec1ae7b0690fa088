/*
 * Renders stored conversations as the JSON sent to the client and looks conversations up on behalf
 * of one user. The detail view is the summary with a message list added, so both agree on their
 * common fields. The functions work directly on the state they are given and take no lock
 * themselves.
 */
#include "devservice/conversation_json.h"

namespace velunor::devservice {

json attachment_json(const AttachmentRecord& a) {
    return {{"id", a.id},
            {"file_name", a.file_name},
            {"size_bytes", a.size_bytes},
            {"content_type", a.content_type},
            {"created_at", iso8601(a.created_at)}};
}

json conversation_summary_json(const ConversationRecord& c) {
    return {{"id", c.id},
            {"title", c.title ? json(*c.title) : json(nullptr)},
            {"model", c.model},
            {"created_at", iso8601(c.created_at)},
            {"updated_at", iso8601(c.updated_at)},
            {"message_count", c.messages.size()}};
}

json conversation_detail_json(const State& state, const ConversationRecord& c) {
    json detail = conversation_summary_json(c);
    json messages = json::array();
    for (const auto& m : c.messages) {
        json message{{"id", m.id},
                     {"role", m.role},
                     {"content", m.content},
                     {"reasoning", m.reasoning ? json(*m.reasoning) : json(nullptr)},
                     {"created_at", iso8601(m.created_at)}};
        // The key is left out when no model is stored, unlike reasoning, which is then sent as
        // null.
        if (m.model) message["model"] = *m.model;
        if (m.role == "user") {
            json attachments = json::array();
            // Messages hold only attachment ids; an id no longer in the state is skipped, so the
            // list can be shorter than the ids, or empty.
            for (auto id : m.attachment_ids)
                if (auto it = state.attachments.find(id); it != state.attachments.end())
                    attachments.push_back(attachment_json(it->second));
            message["attachments"] = std::move(attachments);
        }
        messages.push_back(std::move(message));
    }
    detail["messages"] = std::move(messages);
    return detail;
}

// Another user's conversation gives nullptr just like an unknown id, so callers answer both alike.
// The pointer leads into the state's map and must not be kept beyond the store callback that
// supplied the state.
const ConversationRecord* find_conversation(const State& state, std::int64_t user_id, std::int64_t id) {
    auto it = state.conversations.find(id);
    return it == state.conversations.end() || it->second.user_id != user_id ? nullptr : &it->second;
}

ConversationRecord* find_conversation(State& state, std::int64_t user_id, std::int64_t id) {
    auto it = state.conversations.find(id);
    return it == state.conversations.end() || it->second.user_id != user_id ? nullptr : &it->second;
}

}  // namespace velunor::devservice
