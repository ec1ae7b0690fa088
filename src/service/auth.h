// Signing in and out: the two commands that change the session held in ApiState.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_request.h"
#include "service/api_state.h"
#include "service/result.h"

namespace velunor::service {

// Saves the session off the calling thread and calls `then` when the save is done.
using SaveSession = std::function<void(std::function<void()> then)>;

// POST /auth/login with {"email", "password"} and no cookie. The session cookie is taken from
// the answer's first set-cookie header as soon as the head arrives, whatever the status, and
// belongs to the origin the request went to; an answer without a usable cookie clears the one
// held before. The session is saved only when the status is below 400. Resolves with the answer's JSON; an
// empty or non-JSON answer below 400 rejects with "Resposta inválida da API". `requester` as in
// net::Request, for both.
void login(ApiState& state, SaveSession save, std::string email, std::string password, Done done,
           std::string requester = {});

// POST /auth/logout with the cookie; whatever its outcome, the cookie is cleared, the session
// saved, and `done` resolves with null.
void logout(ApiState& state, SaveSession save, Done done, std::string requester = {});

// The name=value pair a set-cookie value carries: visible ASCII and tabs only, the text
// before the first ";", which must hold "=", trimmed. Nothing when the value is unusable.
std::optional<std::string> cookie_from_set_cookie(std::string_view value);

// The pair from the first set-cookie header of `head`; later ones are never looked at.
std::optional<std::string> session_cookie_from(const net::ResponseHead& head);

}  // namespace velunor::service
