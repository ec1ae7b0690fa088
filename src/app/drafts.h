// The message field's unsent text, kept per account and conversation in "drafts.json" in the
// program's data folder (one file, written as the program's other JSON files are), so that a
// draft outlives a change of conversation, a sign-out and a restart until it is sent.
#pragma once

#include <string>

#include "app/command_binding.h"

namespace velunor::app {

inline constexpr const char* kDraftsFile = "drafts.json";
// The new conversation's draft, beside the drafts of the conversations by their numbers.
inline constexpr const char* kNewConversationDraft = "new";
// Bounds that keep the file under the cap of the program's JSON files, past which it would open
// as empty and every draft would be lost.
inline constexpr std::size_t kMaxDraftBytes = 64 * 1024;
inline constexpr std::size_t kMaxDraftsFileBytes = 768 * 1024;

struct DraftsArgs { std::string account; };
struct SetDraftArgs {
    std::string account;
    std::string conversation;  // a conversation's number, or kNewConversationDraft
    std::string text;          // empty: the draft goes
};
void decode(Arguments& a, DraftsArgs& p);
void decode(Arguments& a, SetDraftArgs& p);

// {conversation: text} of the account; an empty object when it has none.
void get_drafts(AppContext& app, DraftsArgs args, ReplyPtr reply);
// Keeps or removes one draft and writes the file. Refuses an unknown conversation key, a draft
// past kMaxDraftBytes and one that would take the file past kMaxDraftsFileBytes.
void set_draft(AppContext& app, SetDraftArgs args, ReplyPtr reply);

}  // namespace velunor::app
