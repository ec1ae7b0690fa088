// The notice that an answer has ended, for a user who is not looking at the window it streamed
// into, and its switch in "settings.json". The notice names the conversation by its title as
// the conversation list shows it, never by the question or the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_binding.h"
#include "platform/desktop.h"

namespace velunor::app {

inline constexpr const char* kAnswerNoticesKey = "answer_notices";

// On unless the settings file holds false under kAnswerNoticesKey.
bool answer_notices_on(platform::StoreRegistry& stores);

// The notice for conversation `conversation`, whose record the service gave as `record` (no
// record: the title is unknown). One id per conversation, so a newer answer's notice replaces
// the older one's.
platform::Notice answer_notice(std::int64_t conversation, const std::optional<Json>& record, bool failed);

// An answer streamed into `window` has ended. On the main loop, when notices are on and the
// window is not in front of the user, the conversation's title is asked of the service and the
// notice sent. Any thread.
void answer_ended(AppContext& app, std::string window, std::int64_t conversation, bool failed);

// A notice's default action: shows the main window with the conversation open, as the quick-ask
// window's hand-over does. Numbers that are no conversation id are ignored.
void open_noticed_conversation(platform::Desktop& desktop, std::int64_t conversation);

struct AnswerNoticesArgs { bool enabled = true; };
void decode(Arguments& a, AnswerNoticesArgs& p);

void get_answer_notices(AppContext& app, NoArgs, ReplyPtr reply);
void set_answer_notices(AppContext& app, AnswerNoticesArgs args, ReplyPtr reply);

}  // namespace velunor::app
