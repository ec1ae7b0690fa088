/*
 * Signs in and out by changing the cookie in ApiState, then saving the session, then reporting to
 * the caller. On sign-in the cookie changes when the head arrives, while the save waits for the
 * whole body and a status below 400. The callbacks hold `state` by reference, so it must outlive
 * the transfer.
 */
#include "service/auth.h"

#include <algorithm>
#include <memory>

#include "service/exchange.h"
#include "service/service_request.h"

namespace velunor::service {

std::optional<std::string> cookie_from_set_cookie(std::string_view value) {
    const bool printable = std::ranges::all_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 32 && byte <= 126);
    });
    // The whole value was tested, so a bad byte in an attribute after the ";" rejects the pair
    // too.
    if (!printable) return std::nullopt;
    // "sid=a; Path=/" gives "sid=a"; without a ";" the whole value is the pair.
    std::string_view pair = value.substr(0, value.find(';'));
    if (pair.find('=') == std::string_view::npos) return std::nullopt;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!pair.empty() && blank(pair.front())) pair.remove_prefix(1);
    while (!pair.empty() && blank(pair.back())) pair.remove_suffix(1);
    return std::string(pair);
}

std::optional<std::string> session_cookie_from(const net::ResponseHead& head) {
    const std::string* value = head.first("set-cookie");
    if (!value) return std::nullopt;
    return cookie_from_set_cookie(*value);
}

void login(ApiState& state, SaveSession save, std::string email, std::string password, Done done,
           std::string requester) {
    net::Request request = prepare_request(state, "POST", "/auth/login", CookiePolicy::omit, std::move(requester));
    set_json_body(request, Json{{"email", std::move(email)}, {"password", std::move(password)}});
    // An answer is a new sign-in: its cookie replaces the old one, and an answer without a
    // usable cookie ends the old session rather than keep a session of someone else.
    auto take_cookie = [&state, issuer = request.url](const net::ResponseHead& head) {
        // The issuer is the URL the request was built with, since the base address may change
        // before the head arrives.
        state.set_cookie(session_cookie_from(head), issuer);
    };
    fetch_whole(state, std::move(request), std::move(take_cookie),
                unless_connection_failed(std::move(done), [save = std::move(save)](Answer answer, Done done) {
                    if (answer.head.status >= 400) return done(result_of(answer, EmptyAnswer::invalid));
                    // Copying the callback given to `save` copies a pointer, not the body, and the
                    // answer lives until `done` has used it.
                    auto kept = std::make_shared<Answer>(std::move(answer));
                    save([kept, done = std::move(done)] { done(result_of(*kept, EmptyAnswer::invalid)); });
                }));
}

void logout(ApiState& state, SaveSession save, Done done, std::string requester) {
    service_request(
        state, "POST", "/auth/logout", std::nullopt,
        [&state, save = std::move(save), done = std::move(done)](Result) mutable {
            // Cleared before `save`, so the cookie is already gone when the save starts.
            state.set_cookie(std::nullopt);
            save([done = std::move(done)] { done(Json(nullptr)); });
        },
        std::move(requester));
}

}  // namespace velunor::service
