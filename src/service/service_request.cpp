/*
 * Prepares a request with the session cookie policy, adds the JSON body if there is one, and hands
 * it to fetch_result together with `done`.
 */
#include "service/service_request.h"

#include "service/exchange.h"

namespace velunor::service {

void service_request(ApiState& state, std::string_view method, std::string_view path,
                     std::optional<Json> body, Done done, std::string requester) {
    net::Request request =
        prepare_request(state, std::string(method), path, CookiePolicy::send, std::move(requester));
    // Both tests are needed: an absent body must not be dereferenced, and a JSON null counts as no
    // body.
    if (body && !body->is_null()) set_json_body(request, *body);
    fetch_result(state, std::move(request), EmptyAnswer::null, std::move(done));
}

}  // namespace velunor::service
