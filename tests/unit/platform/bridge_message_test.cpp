// Decoding the pages' bridge messages: what is refused before any command is looked up.
#include <gtest/gtest.h>

#include "common/json_limits.h"
#include "platform/bridge.h"
#include "platform/linux/webview/page_envelope.h"

namespace velunor::platform::linux_desktop {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PageMessageLimits, TakesTheCommandAndItsArgumentsObject) {
    const auto message = parse_page_message(R"({"cmd":"api_post","args":{"path":"/x","body":[1,{"a":null}]}})");
    ASSERT_TRUE(message.has_value()) << message.error();
    EXPECT_EQ(message->command, "api_post");
    EXPECT_EQ(message->args, Json::parse(R"({"path":"/x","body":[1,{"a":null}]})"));

    EXPECT_EQ(message->key, "");

    const auto keyed = parse_page_message(R"({"cmd":"session_status","key":"k1"})");
    ASSERT_TRUE(keyed.has_value());
    EXPECT_EQ(keyed->args, Json::object());
    EXPECT_EQ(keyed->key, "k1");
}

// A 200 KB message nested 100,000 deep used to overflow the stack of the thread that wrote its
// arguments out again, ending the whole program; a huge one held the main loop for seconds.
TEST(PageMessageLimits, RefusesMalformedTooDeepAndTooLargeMessagesWithTheBridgesOwnText) {
    const std::string deep_body = R"({"cmd":"api_post","args":{"path":"/x","body":)" + nested(100'000) + "}}";
    const std::string huge = R"({"cmd":"api_post","args":{"path":")" +
                             std::string(kMaxPageMessageBytes, 'x') + R"("}})";
    struct Case {
        std::string text;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"", "mensagem inválida da página"},
        {"not json", "mensagem inválida da página"},
        {"[1]", "mensagem inválida da página"},
        {R"({"args":{}})", "mensagem inválida da página"},
        {R"({"cmd":7})", "mensagem inválida da página"},
        {R"({"cmd":"x","args":[1]})", "mensagem inválida da página"},
        {R"({"cmd":"x","key":7})", "mensagem inválida da página"},
        {R"({"cmd":"x"} {})", "mensagem inválida da página"},
        {deep_body, "mensagem da página aninhada demais (mais de 128 níveis)"},
        {"[" + deep_body + "]", "mensagem da página aninhada demais (mais de 128 níveis)"},
        {huge, "mensagem da página grande demais (mais de 8 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto message = parse_page_message(c.text);
        ASSERT_FALSE(message.has_value());
        EXPECT_EQ(message.error(), c.refusal);
    }
}

TEST(PageMessageLimits, AcceptsArgumentsAsDeepAsTheLimitAndWritesThemOutAgain) {
    // The message object and "args" take two levels of the limit.
    const std::string text = R"({"cmd":"api_post","args":{"body":)" + nested(kMaxJsonDepth - 2) + "}}";
    const auto message = parse_page_message(text);
    ASSERT_TRUE(message.has_value()) << message.error();
    EXPECT_EQ(json_text(message->args["body"]), nested(kMaxJsonDepth - 2));
    EXPECT_FALSE(parse_page_message(R"({"cmd":"api_post","args":{"body":)" + nested(kMaxJsonDepth - 1) + "}}"));
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
