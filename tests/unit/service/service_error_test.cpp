// ServiceError: how an error answer becomes one, and the JSON form the page receives.
#include <gtest/gtest.h>

#include "service/service_error.h"

namespace velunor::service {
namespace {

// Raw answers go through error_from_answer into a ServiceError, and errors go through to_json_text
// into the text the page gets. The first table fixes how status, message and detail are filled
// from a body, with "Erro" and the status as the message when the body offers no string detail.
// The second test fixes the exact JSON, also for errors built without such a body.
TEST(ErrorFromAnswer, UsesAStringDetailAsTheMessageAndKeepsAnyOtherDetail) {
    struct Case {
        long status;
        std::string body;
        std::string message;
        std::optional<nlohmann::json> detail;
    };
    // A string detail becomes the message even when empty, so the second 401 row has no "Erro
    // 401". A null detail is kept as JSON null, which is different from nullopt, the value when
    // there is no detail member. Text after the closing brace makes the whole body invalid JSON,
    // so the 418 row ignores its "x".
    const std::vector<Case> cases = {
        {502, "<html>Bad gateway</html>", "Erro 502", std::nullopt},
        {500, "", "Erro 500", std::nullopt},
        {401, R"({"detail":"Sessão expirada"})", "Sessão expirada", std::nullopt},
        {401, R"({"detail":""})", "", std::nullopt},
        {409, R"({"detail":{"kind":"consent_required"},"x":1})", "Erro 409", nlohmann::json{{"kind", "consent_required"}}},
        {422, R"({"detail":[1,"a"]})", "Erro 422", nlohmann::json::array({1, "a"})},
        {400, R"({"detail":null})", "Erro 400", nlohmann::json(nullptr)},
        {429, R"({"detail":7})", "Erro 429", nlohmann::json(7)},
        {404, R"({"message":"não achei"})", "Erro 404", std::nullopt},
        {400, R"(["detail"])", "Erro 400", std::nullopt},
        {400, R"("detail")", "Erro 400", std::nullopt},
        {418, R"({"detail":"x"} trailing)", "Erro 418", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ServiceError error = error_from_answer(c.status, c.body);
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.detail, c.detail);
    }
}

TEST(ServiceErrorJson, HasStatusMessageDetailInThatOrderAndLeavesOutAnAbsentDetail) {
    // The detail's keys come out sorted, a before b, as nlohmann::json stores them. The outer
    // members can't be left to that same sorting, which would put detail first.
    EXPECT_EQ(to_json_text(error_from_answer(409, R"({"detail":{"b":1,"a":2}})")),
              R"({"status":409,"message":"Erro 409","detail":{"a":2,"b":1}})");
    EXPECT_EQ(to_json_text(error_from_answer(400, R"({"detail":null})")),
              R"({"status":400,"message":"Erro 400","detail":null})");
    EXPECT_EQ(to_json_text(error_from_answer(401, R"({"detail":"Sessão expirada"})")),
              R"({"status":401,"message":"Sessão expirada"})");
    EXPECT_EQ(to_json_text(invalid_answer_error(200)), R"({"status":200,"message":"Resposta inválida da API"})");
    // Status 0 means that no HTTP status exists. The j delimiter is needed because the text
    // contains a parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(to_json_text(connection_error({7, "Couldn't connect (http://x/y)"})),
              R"j({"status":0,"message":"Falha de conexão: Couldn't connect (http://x/y)"})j");
    EXPECT_EQ(to_json_text(unreadable_file_error("No such file or directory")),
              R"({"status":0,"message":"Não consegui ler o arquivo: No such file or directory"})");
}

}  // namespace
}  // namespace velunor::service
