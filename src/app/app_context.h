// What every command handler may reach: the service session, the storage facilities, the
// thread pools and the desktop. Created once by run() and alive until the process ends.
#pragma once

#include <memory>

#include "app/dropped_files.h"
#include "app/early_answers.h"
#include "app/proxy_choice.h"
#include "app/proxy_questions.h"
#include "app/transfer_stops.h"
#include "common/worker_pool.h"
#include "platform/autostart.h"
#include "platform/credential_store.h"
#include "platform/desktop.h"
#include "platform/key_value_store.h"
#include "platform/proxy_passwords.h"
#include "service/api_state.h"
#include "service/session.h"

namespace velunor::app {

// Whether a global shortcut of the program is in force. A desktop portal may ask the user before
// it binds one, so a registration can be under way for a while.
enum class HotkeyState { pending, active, unavailable };

struct AppContext {
    service::ApiState& api;
    platform::StoreRegistry& stores;
    platform::CredentialStore& credentials;
    WorkerPool& workers;        // async command bodies and blocking reads
    WorkerPool& session_saves;  // one thread: saves land in call order
    platform::Desktop& desktop;      // main loop only
    DroppedFiles& dropped;           // any thread
    platform::Autostart& autostart;  // blocking file work: async commands only
    TransferStops& stops;            // any thread
    ProxySetting& proxy;             // any thread
    ProxyQuestions& proxy_questions;  // any thread
    platform::ProxyPasswords& proxy_passwords;  // blocking: off the main loop, but at start
    HotkeyState hotkey = HotkeyState::pending;  // main loop only
    // Outlives every request it asks: the context lives until the process ends.
    std::shared_ptr<EarlyAnswers> early = std::make_shared<EarlyAnswers>();  // any thread

    service::SessionStorage session_storage() const { return {stores, credentials}; }
};

}  // namespace velunor::app
