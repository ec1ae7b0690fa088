// Persistence of the service session across restarts: the base address in "session.json",
// the cookie in the credential store (never in the file). Neither function reports failure:
// an unreadable file or an absent keyring only means less is restored or saved.
#pragma once

#include "platform/credential_store.h"
#include "platform/key_value_store.h"
#include "service/api_state.h"

namespace velunor::service {

inline constexpr const char* kSessionFile = "session.json";

struct SessionStorage {
    platform::StoreRegistry& stores;
    platform::CredentialStore& credentials;
};

// Blocking (file and keyring): call it once at start-up, before any command can arrive.
void restore_session(ApiState& state, SessionStorage storage);

// Blocking: run it on a serial worker so that overlapping saves land in call order.
void save_session(const ApiState& state, SessionStorage storage);

}  // namespace velunor::service
