// How handlers answer: JSON bodies, and failures as values (`HttpError`) that carry the status and
// the "detail" of the error body — a Portuguese text for people, or the list of validation
// problems [{loc, msg, type}] for malformed requests.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace velunor::devservice {

using nlohmann::json;

struct HttpError {
    int status;
    json detail;
};

template <class T>
using Result = std::expected<T, HttpError>;

inline std::unexpected<HttpError> fail(int status, std::string text) {
    return std::unexpected(HttpError{status, json(std::move(text))});
}

// Collects validation problems; `loc` is the JSON path, starting with "body", "query" or "path".
class Problems {
public:
    void add(json loc, std::string msg, std::string type);
    bool empty() const { return items_.empty(); }
    HttpError error() const { return HttpError{422, items_}; }

private:
    json items_ = json::array();
};

void reply_json(httplib::Response& res, int status, const json& body);
void reply_error(httplib::Response& res, const HttpError& error);
void reply_no_content(httplib::Response& res);

// The body as a JSON object; anything else is a 422 at ["body"].
Result<json> body_object(const httplib::Request& req);
// The n-th capture of the route pattern as a 64-bit id; too large for one is "not found".
Result<std::int64_t> path_id(const httplib::Request& req, std::size_t index, std::string_view not_found_text);
// An optional integer query parameter within [min, max]; malformed or out of range is a 422.
Result<std::int64_t> query_integer(const httplib::Request& req, const std::string& name, std::int64_t fallback,
                                   std::int64_t min, std::int64_t max);

bool is_integer(const json& value);

}  // namespace velunor::devservice
