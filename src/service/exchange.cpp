/*
 * Carries a command from a built request to a single Result. prepare_request fixes the URL and
 * cookie, fetch_whole gathers the answer through the client's handlers, unless_connection_failed
 * splits off failed transfers, and result_of judges a whole answer. fetch_result chains the last
 * three; a command that must act in between, as login does, combines the pieces itself.
 */
#include "service/exchange.h"

#include <memory>

#include "net/http_client.h"
#include "service/answer_limits.h"
#include "service/utf8.h"

namespace velunor::service {

net::Request prepare_request(const ApiState& state, std::string method, std::string_view path,
                             CookiePolicy cookie, std::string requester) {
    net::Request request;
    request.method = std::move(method);
    request.requester = std::move(requester);
    // The address is read once and the cookie matched against the finished URL, so a change of
    // address in between cannot pair the cookie with another origin.
    request.url = state.base();
    request.url += path;
    if (cookie == CookiePolicy::send) {
        if (auto value = state.cookie_for(request.url)) request.headers.push_back("cookie: " + *value);
    }
    return request;
}

void set_json_body(net::Request& request, const Json& body) {
    request.headers.emplace_back("content-type: application/json");
    request.body = net::RequestBody(compact_json(body));
}

void fetch_whole(ApiState& state, net::Request request,
                 std::function<void(const net::ResponseHead&)> on_head, AnswerHandler then,
                 std::function<void(std::size_t sent, std::size_t total)> on_sent) {
    // Replaces any limits the caller set; the body handler counts nothing itself.
    request.limits = {.success = kMaxAnswerBytes, .error = kMaxErrorBodyBytes};
    // The handlers share this answer: the head is stored, pieces are appended, and on_done moves
    // it out, or leaves a partial body behind on failure.
    auto answer = std::make_shared<Answer>();
    net::ResponseHandlers handlers;
    handlers.on_head = [answer, on_head = std::move(on_head)](const net::ResponseHead& head) {
        answer->head = head;
        if (on_head) on_head(head);
    };
    handlers.on_body = [answer](std::string_view piece) -> net::PieceResult {
        answer->body.append(piece);
        return {};
    };
    handlers.on_done = [answer, then = std::move(then)](net::TransferResult result) {
        if (!result) {
            then(std::unexpected(std::move(result.error())));
        } else {
            then(std::move(*answer));
        }
    };
    handlers.on_sent = std::move(on_sent);
    state.client().start(std::move(request), std::move(handlers));
}

Result result_of(const Answer& answer, EmptyAnswer empty) {
    const long status = answer.head.status;
    // Status comes first, so an empty 500 is an error even under EmptyAnswer::null. An empty 204
    // gives null there; under `invalid` it goes on to the parser.
    if (status >= 400) return std::unexpected(error_from_answer(status, utf8_lossy(answer.body)));
    if (answer.body.empty() && empty == EmptyAnswer::null) return Json(nullptr);
    if (auto value = parse_json(utf8_lossy(answer.body))) return std::move(*value);
    return std::unexpected(invalid_answer_error(status));
}

AnswerHandler unless_connection_failed(Done done, std::function<void(Answer, Done)> then) {
    // Mutable because `done` is moved out, which makes the handler good for one call.
    return [done = std::move(done), then = std::move(then)](std::expected<Answer, net::TransferError> answer) mutable {
        if (!answer) return done(std::unexpected(connection_error(answer.error())));
        then(std::move(*answer), std::move(done));
    };
}

void fetch_result(ApiState& state, net::Request request, EmptyAnswer empty, Done done,
                  std::function<void(std::size_t sent, std::size_t total)> on_sent) {
    fetch_whole(state, std::move(request), {},
                unless_connection_failed(std::move(done), [empty](Answer answer, Done done) {
                    done(result_of(answer, empty));
                }),
                std::move(on_sent));
}

}  // namespace velunor::service
