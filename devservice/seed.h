// The state of a fresh start: the demo account's rules and cap, two API keys (one revoked), a
// usage history of some 220 calls over the last six weeks — streamed and not, failed ones, calls
// whose counts the provider never reported — and, unless turned off, a few sample conversations.
// The same instant gives the same history. `long_conversation` adds one conversation of
// kLongConversationMessages messages.
#pragma once

#include <cstddef>

#include "devservice/state.h"

namespace velunor::devservice {

inline constexpr std::size_t kLongConversationMessages = 200;

State seed_state(Instant at, bool samples, bool long_conversation = false);

}  // namespace velunor::devservice
