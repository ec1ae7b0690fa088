// The proxy commands: the choice, and the answers to a proxy's question for a user name and
// password. Also what puts both in force at the start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/command_binding.h"
#include "app/proxy_questions.h"

namespace velunor::app {

// Reads the stored choice and has every service request that names no proxy take the one it
// gives: the desktop's for that request's address, none, or the manual one. Reads the proxies'
// kept passwords (blocking: the start's setup step) and has the HTTP client ask the proxy
// questions for credentials.
void apply_stored_proxy(AppContext& app);

// What the proxy questions do in this program: ask through an event to the window's page
// (velunor://proxy-auth, on the main loop), keep credentials in the keyring (on the serial
// worker, so writes land in call order). `app` is set before any question can come.
ProxyQuestions::Effects proxy_question_effects(const std::unique_ptr<AppContext>& app);

struct SetProxyArgs {
    std::string mode;
    std::optional<std::string> address;
};
void decode(Arguments& a, SetProxyArgs& p);

// {"mode", "address", "via": "host:port" of the proxy in force for the service's address, or
// "" for a direct connection, or null when it could not be found}.
void get_proxy(AppContext& app, NoArgs, ReplyPtr reply);
// Saves a choice; a malformed manual address is refused with "Endereço de proxy inválido: {}"
// and nothing changes.
void set_proxy(AppContext& app, SetProxyArgs args, ReplyPtr reply);

struct ProxyAnswerArgs {
    std::int64_t question = 0;
    std::string username;
    std::string password;
};
struct ProxyCancelArgs {
    std::int64_t question = 0;
};
void decode(Arguments& a, ProxyAnswerArgs& p);
void decode(Arguments& a, ProxyCancelArgs& p);

// The question out in the calling window, {question, proxy, refused} as the event carries it,
// or null.
void proxy_auth_question(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);
// "Entrar" and "Cancelar". Only the window the question was asked in answers it; each resolves
// with true when it answered the question, false when that question is no longer out there.
void answer_proxy_auth(AppContext& app, const Caller& caller, ProxyAnswerArgs args, ReplyPtr reply);
void cancel_proxy_auth(AppContext& app, const Caller& caller, ProxyCancelArgs args, ReplyPtr reply);

}  // namespace velunor::app
