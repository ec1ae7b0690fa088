// The steps every service command shares: building a request against the state's base
// address (with the session cookie when the command sends one), reading a whole answer, and
// turning an answer into the command's result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_request.h"
#include "service/api_state.h"
#include "service/result.h"

namespace velunor::service {

enum class CookiePolicy { send, omit };

// The URL is base() followed directly by `path`, nothing inserted, removed or encoded. The
// cookie goes only in a hand-written header, never through curl's cookie engine, so that it
// is not carried along a redirect to another host, and only when the URL lies on the origin
// that issued it. `requester` names who the request is for (net::Request::requester).
net::Request prepare_request(const ApiState& state, std::string method, std::string_view path,
                             CookiePolicy cookie, std::string requester = {});

// Compact JSON, keys ascending, typed "application/json".
void set_json_body(net::Request& request, const Json& body);

struct Answer {
    net::ResponseHead head;
    std::string body;  // raw bytes
};

using AnswerHandler = std::function<void(std::expected<Answer, net::TransferError>)>;

// Sends `request` and reads the whole body, up to kMaxAnswerBytes (kMaxErrorBodyBytes for an
// error answer). `on_head`, when given, sees the head as soon as it
// arrives, before the body is read (and even if reading it fails later).
// `on_sent`, when given, follows the request body as it goes out (net::ResponseHandlers).
void fetch_whole(ApiState& state, net::Request request,
                 std::function<void(const net::ResponseHead&)> on_head, AnswerHandler then,
                 std::function<void(std::size_t sent, std::size_t total)> on_sent = {});

enum class EmptyAnswer { null, invalid };

// 400 and above: error_from_answer; an empty body: null or invalid_answer_error as asked;
// otherwise the parsed JSON, or invalid_answer_error when it is not JSON.
Result result_of(const Answer& answer, EmptyAnswer empty);

// A transfer that failed ends in connection_error; a whole answer goes on to `then`.
AnswerHandler unless_connection_failed(Done done, std::function<void(Answer, Done)> then);

// The ending most commands share: fetch_whole, then connection_error or result_of.
void fetch_result(ApiState& state, net::Request request, EmptyAnswer empty, Done done,
                  std::function<void(std::size_t sent, std::size_t total)> on_sent = {});

}  // namespace velunor::service
