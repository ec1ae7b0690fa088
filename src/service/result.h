// How every service command reports: exactly one call of `Done`, with the service's JSON
// (null for an empty answer) or the ServiceError it failed with.
#pragma once

#include <expected>
#include <functional>

#include "service/json_text.h"
#include "service/service_error.h"

namespace velunor::service {

using Result = std::expected<Json, ServiceError>;
using Done = std::function<void(Result)>;

}  // namespace velunor::service
