// The bridge's wire format as text: what a page may post, and the answer the runtime reads.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/webview/page_envelope.h"

namespace velunor::platform::linux_desktop {
namespace {

using Json = nlohmann::json;

TEST(PageMessage, TakesACommandNameAndAnArgumentObject) {
    auto parsed = parse_page_message(R"({"cmd":"api_get","args":{"path":"/me"}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->command, "api_get");
    EXPECT_EQ(parsed->args, Json({{"path", "/me"}}));

    auto bare = parse_page_message(R"({"cmd":"logout"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->args, Json::object());
}

TEST(PageMessage, RefusesEverythingElseWithTheBridgesMessage) {
    for (const char* text : {"", "nope", "[]", R"("api_get")", R"({"args":{}})", R"({"cmd":5})",
                             R"({"cmd":"api_get","args":[1]})", R"({"cmd":"api_get","args":"x"})",
                             R"({"cmd":"api_get","args":null})"}) {
        SCOPED_TRACE(text);
        auto parsed = parse_page_message(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "mensagem inválida da página");
    }
}

TEST(ReplyEnvelope, CarriesTheValueTextAsItStands) {
    struct Case {
        bool ok;
        const char* value;
        std::vector<ChannelCount> channels;
        const char* envelope;
    };
    const std::vector<Case> cases = {
        {true, "null", {}, R"({"ok":true,"value":null})"},
        // Member order of the value is the service's, not sorted.
        {true, R"({"z":1,"a":2})", {}, R"({"ok":true,"value":{"z":1,"a":2}})"},
        {false, R"("Atalho inválido: x")", {}, R"({"ok":false,"error":"Atalho inválido: x"})"},
        {false, R"({"status":401,"message":"Erro 401"})", {{3, 0}},
         R"({"ok":false,"error":{"status":401,"message":"Erro 401"},"sent":{"3":0}})"},
        {true, "null", {{2, 17}, {10, 1}}, R"({"ok":true,"value":null,"sent":{"10":1,"2":17}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.envelope);
        const std::string envelope = reply_envelope(c.ok, c.value, c.channels);
        EXPECT_EQ(envelope, c.envelope);
        EXPECT_FALSE(Json::parse(envelope, nullptr, false).is_discarded());
    }
}

TEST(PushScripts, CallTheRuntimeOnlyWhenItIsThere) {
    EXPECT_EQ(channel_script(4, 0, R"({"type":"token","text":"oi"})"),
              R"(window.__VELUNOR__&&window.__VELUNOR__.__channel(4,0,{"type":"token","text":"oi"}))");
    // Messages pushed together keep their numbers and order in one script; one alone is the
    // plain call.
    const std::vector<std::string> batch{R"({"t":"a"})", R"({"t":")b"})", "3"};
    EXPECT_EQ(channel_script(4, 7, batch),
              R"((r=>{if(r){r.__channel(4,7,{"t":"a"});r.__channel(4,8,{"t":")b"});r.__channel(4,9,3);}})(window.__VELUNOR__))");
    EXPECT_EQ(channel_script(4, 7, std::span(batch).first(1)), channel_script(4, 7, batch[0]));
    EXPECT_EQ(event_script("quickask:focus", nullptr),
              R"(window.__VELUNOR__&&window.__VELUNOR__.__event("quickask:focus",null))");
    // A payload with a quote or a closing parenthesis stays one JSON literal.
    EXPECT_EQ(event_script("x", Json{{"p", "\")//"}}),
              R"(window.__VELUNOR__&&window.__VELUNOR__.__event("x",{"p":"\")//"}))");
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
