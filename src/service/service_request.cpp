#include "service/service_request.h"

#include "service/exchange.h"

namespace velunor::service {

void service_request(ApiState& state, std::string_view method, std::string_view path,
                     std::optional<Json> body, Done done) {
    net::Request request = prepare_request(state, std::string(method), path, CookiePolicy::send);
    if (body && !body->is_null()) set_json_body(request, *body);
    fetch_whole(state, std::move(request), {},
                [done = std::move(done)](std::expected<Answer, net::TransferError> answer) {
                    if (!answer) {
                        done(std::unexpected(connection_error(answer.error())));
                        return;
                    }
                    done(result_of(*answer, EmptyAnswer::null));
                });
}

void api_request(ApiState& state, std::string_view method, std::string path,
                 std::optional<Json> body, Done done) {
    service_request(state, method, path, std::move(body), std::move(done));
}

}  // namespace velunor::service
