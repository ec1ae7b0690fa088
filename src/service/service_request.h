// The generic request proxy behind api_get, api_post, api_put, api_patch and api_delete (`method`
// "GET", "POST", "PUT", "PATCH" or "DELETE").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/api_state.h"
#include "service/result.h"

namespace velunor::service {

// One request to base() + `path` (used as given; the caller makes sure it begins with "/"),
// with the session cookie while one is held. A body that is absent or JSON null sends no body
// and no content type. Resolves with the answer's JSON, null for an empty answer below 400.
// Returns at once; `done` runs later on the network thread. `requester`: who it is for, as in
// net::Request.
void service_request(ApiState& state, std::string_view method, std::string_view path,
                     std::optional<Json> body, Done done, std::string requester = {});

}  // namespace velunor::service
