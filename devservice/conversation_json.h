// Conversations, messages and attachments as the client reads them.
#pragma once

#include "devservice/http_reply.h"
#include "devservice/state.h"

namespace velunor::devservice {

json attachment_json(const AttachmentRecord& a);
json conversation_summary_json(const ConversationRecord& c);
json conversation_detail_json(const State& state, const ConversationRecord& c);

// The user's conversation with this id, or nothing (also for another user's conversation).
const ConversationRecord* find_conversation(const State& state, std::int64_t user_id, std::int64_t id);
ConversationRecord* find_conversation(State& state, std::int64_t user_id, std::int64_t id);

}  // namespace velunor::devservice
