// The one error value of every failing service command. It is made in exactly four places,
// the constructors below; every other piece of code passes it on.
//
// Its JSON form is an object with "status", "message" and, only when the service sent a
// "detail" that is not a string, "detail" (a null detail is present as null), in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_request.h"

namespace velunor::service {

struct ServiceError {
    std::uint16_t status = 0;  // the answer's HTTP status; 0 when there was no answer
    std::string message;       // what the page shows, in Portuguese or the service's own text
    std::optional<nlohmann::json> detail;

    friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

// An answer with status 400 or above; `body_text` is its body decoded as text.
ServiceError error_from_answer(long status, std::string_view body_text);

// A request that was not sent, or whose answer was not read to its end.
ServiceError connection_error(const net::TransferError& failure);

// A success answer whose body is not JSON.
ServiceError invalid_answer_error(long status);

// A local file that could not be read before an upload; nothing was sent.
ServiceError unreadable_file_error(std::string_view description);

// Members in the order status, message, detail.
nlohmann::ordered_json to_json(const ServiceError& error);
std::string to_json_text(const ServiceError& error);

}  // namespace velunor::service
