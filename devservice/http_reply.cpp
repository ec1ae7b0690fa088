/*
 * Turns request parts into checked values, and results into JSON answers. The functions that read
 * a request return either a value or an HttpError and leave the response alone; a handler tests
 * the result and passes a failure to reply_error. Malformed bodies and query parameters go through
 * Problems and become a 422 whose detail is a list, while path_id fails with a 404 and a single
 * text.
 */
#include "devservice/http_reply.h"

#include <charconv>

#include "devservice/strf.h"

namespace velunor::devservice {

void Problems::add(json loc, std::string msg, std::string type) {
    items_.push_back({{"loc", std::move(loc)}, {"msg", std::move(msg)}, {"type", std::move(type)}});
}

void reply_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Replacing bad UTF-8 keeps an answer possible whatever text ended up in the state.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void reply_error(httplib::Response& res, const HttpError& error) {
    reply_json(res, error.status, json{{"detail", error.detail}});
}

void reply_no_content(httplib::Response& res) {
    res.status = 204;
    res.body.clear();
}

Result<json> body_object(const httplib::Request& req) {
    Problems problems;
    // Exceptions are turned off for this call, so a broken body comes back as a discarded value,
    // which has to be tested before any other use.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        problems.add(json::array({"body"}), "JSON inválido", "json_invalid");
        return std::unexpected(problems.error());
    }
    if (!body.is_object()) {
        problems.add(json::array({"body"}), "o corpo deve ser um objeto JSON", "model_attributes_type");
        return std::unexpected(problems.error());
    }
    return body;
}

Result<std::int64_t> path_id(const httplib::Request& req, std::size_t index, std::string_view not_found_text) {
    const std::string& text = req.matches[static_cast<int>(index)];
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole capture must be consumed. 9223372036854775808 is one above the 64-bit maximum, so
    // from_chars reports an overflow and the id counts as unknown.
    if (ec != std::errc{} || end != text.data() + text.size()) return fail(404, std::string(not_found_text));
    return id;
}

Result<std::int64_t> query_integer(const httplib::Request& req, const std::string& name, std::int64_t fallback,
                                   std::int64_t min, std::int64_t max) {
    // The fallback is returned as given, without a check against min and max.
    if (!req.has_param(name.c_str())) return fallback;
    std::string text = req.get_param_value(name.c_str());
    Problems problems;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no spaces and takes no plus sign: "12a" stops before its end and " 12"
    // fails at once, and both are a 422.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        problems.add(json::array({"query", name}), "deve ser um número inteiro", "int_parsing");
        return std::unexpected(problems.error());
    }
    if (value < min || value > max) {
        problems.add(json::array({"query", name}), strf("deve estar entre {} e {}", min, max),
                     value < min ? "greater_than_equal" : "less_than_equal");
        return std::unexpected(problems.error());
    }
    return value;
}

bool is_integer(const json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

}  // namespace velunor::devservice
