/*
 * Makes error values and writes them as JSON. A failed answer keeps what its body says under
 * "detail" where that can be read, while the failures without an answer carry status 0 and a
 * message with the cause. Both writers go through to_json, so they agree on member order.
 */
#include "service/service_error.h"

#include <algorithm>
#include <string>

#include "service/json_text.h"

namespace velunor::service {

namespace {

// Clamping comes before the narrowing cast: 65536 would otherwise wrap to 0, which means that
// there was no answer.
std::uint16_t as_status(long status) {
    return static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
}

}  // namespace

ServiceError error_from_answer(long status, std::string_view body_text) {
    // The fallback, for example "Erro 502", stands whenever the body is not a JSON object or has
    // no "detail".
    ServiceError error{as_status(status), "Erro " + std::to_string(as_status(status)), std::nullopt};
    const auto body = parse_json(body_text);
    if (!body || !body->is_object()) return error;
    const auto detail = body->find("detail");
    if (detail == body->end()) return error;
    if (detail->is_string()) {
        error.message = detail->get<std::string>();
    } else {
        // Here the message stays generic and the value is kept whole; a JSON null also lands here,
        // as an optional that holds null.
        error.detail = *detail;
    }
    return error;
}

ServiceError connection_error(const net::TransferError& failure) {
    if (!failure.proxy.empty()) {
        return ServiceError{0, "Falha de conexão com o proxy " + failure.proxy + ": " + failure.description,
                            std::nullopt};
    }
    return ServiceError{0, "Falha de conexão: " + failure.description, std::nullopt};
}

ServiceError invalid_answer_error(long status) {
    return ServiceError{as_status(status), "Resposta inválida da API", std::nullopt};
}

ServiceError unreadable_file_error(std::string_view description) {
    return ServiceError{0, "Não consegui ler o arquivo: " + std::string(description), std::nullopt};
}

nlohmann::ordered_json to_json(const ServiceError& error) {
    nlohmann::ordered_json json;
    json["status"] = error.status;
    json["message"] = error.message;
    // Tests whether the optional is filled, not what it holds, so a null detail is still written.
    if (error.detail) json["detail"] = nlohmann::ordered_json(*error.detail);
    return json;
}

std::string to_json_text(const ServiceError& error) {
    return to_json(error).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velunor::service
