/*
 * Posts chat messages to a running service and compares the event stream that comes back with what
 * the service stores afterwards. Each test starts its own service, signs in and creates a
 * conversation before it posts, so ids and list order do not depend on other tests. The pieces of
 * a stream are joined on the client side and must equal the stored answer. Other tests cover the
 * order of the conversation list, a client that disconnects during the answer, and bodies that
 * must be refused without storing anything.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

std::string messages_path(std::int64_t id) { return "/app/conversations/" + std::to_string(id) + "/messages"; }

TEST(MessageStream, SpeaksServerSentEventsOfChatChunksEndingInDone) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");

    Reply reply = api.post(messages_path(id), {{"content", "Como funciona a fotossíntese nas plantas?"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // A missing header comes back as an empty string, so the comparisons below fail with a
    // readable message instead of dereferencing end().
    auto header = [&](const std::string& name) {
        auto it = reply.headers.find(name);
        return it == reply.headers.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("Content-Type"), "text/event-stream");
    EXPECT_EQ(header("Transfer-Encoding"), "chunked");

    // Every event is one data line closed by two LF bytes, and nothing trails the last one.
    ASSERT_TRUE(reply.body.ends_with("data: [DONE]\n\n"));
    EXPECT_EQ(reply.body.find("\r"), std::string::npos);
    auto payloads = stream_payloads(reply.body);
    std::size_t events = 0;
    // Stepping by two counts each LF pair once: "data: a\n\ndata: [DONE]\n\n" gives 2. The total
    // is then held against the number of payloads.
    for (std::size_t at = reply.body.find("\n\n"); at != std::string::npos; at = reply.body.find("\n\n", at + 2)) ++events;
    ASSERT_EQ(payloads.size(), events) << "an event that is not a single data line";
    ASSERT_EQ(payloads.back(), "[DONE]");

    std::string reasoning, content, chunk_id;
    bool content_started = false;
    // Stops before the final "[DONE]", which is not JSON. Adding to i, rather than subtracting
    // from the unsigned size, cannot wrap around.
    for (std::size_t i = 0; i + 1 < payloads.size(); ++i) {
        SCOPED_TRACE(payloads[i]);
        json chunk = json::parse(payloads[i]);  // throws on a piece that split a UTF-8 character
        EXPECT_EQ(chunk["object"], "chat.completion.chunk");
        EXPECT_EQ(chunk["model"], "aurora/atlas-2");
        // The first chunk sets the id that the later ones must repeat.
        if (chunk_id.empty()) chunk_id = chunk["id"];
        EXPECT_EQ(chunk["id"], chunk_id);
        const json& choice = chunk["choices"].at(0);
        EXPECT_EQ(choice["index"], 0);
        const json& delta = choice["delta"];
        // With 5 payloads, index 4 is "[DONE]" and the last JSON chunk is index 3, since 3 + 2 ==
        // 5. Only that chunk may carry "stop"; the earlier ones carry null.
        bool last = i + 2 == payloads.size();
        EXPECT_EQ(choice["finish_reason"], last ? json("stop") : json(nullptr));
        if (delta.contains("reasoning_content")) {
            // The flag is set further down, after this check, so reasoning must come before the
            // first content piece or in the same chunk.
            EXPECT_FALSE(content_started) << "reasoning after the answer began";
            reasoning += delta["reasoning_content"].get<std::string>();
        }
        if (delta.contains("content")) {
            content_started = true;
            std::string piece = delta["content"];
            EXPECT_GE(piece.size(), 1u);
            // size() counts bytes, so an accented letter such as "ç" takes two of the 24.
            EXPECT_LE(piece.size(), 24u) << "pieces are meant to be a few characters";
            content += piece;
        }
    }
    EXPECT_FALSE(reasoning.empty());
    // At 24 bytes a piece, more than 500 bytes takes at least 21 pieces, so the checks in the loop
    // see a stream of real length.
    EXPECT_GT(content.size(), 500u);

    // The stored conversation holds exactly what was streamed, and takes its title from the question.
    json detail = api.get("/app/conversations/" + std::to_string(id)).json_body();
    ASSERT_EQ(detail["messages"].size(), 2u);
    EXPECT_EQ(detail["messages"][0]["role"], "user");
    EXPECT_EQ(detail["messages"][0]["content"], "Como funciona a fotossíntese nas plantas?");
    EXPECT_EQ(detail["messages"][1]["role"], "assistant");
    EXPECT_EQ(detail["messages"][1]["content"], content);
    EXPECT_EQ(detail["messages"][1]["reasoning"], reasoning);
    EXPECT_EQ(detail["title"], "Como funciona a fotossíntese nas plantas?");
}

TEST(MessageStream, FirstMessageNamesTheConversationAndActivityOrdersTheList) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto older = api.new_conversation("aurora/atlas-2");
    auto newer = api.new_conversation("boreal/nimbo-pro");
    // Asks the service again on each call, so every use sees the current order.
    auto list = [&] { return api.get("/app/conversations").json_body()["items"]; };
    ASSERT_EQ(list()[0]["id"], newer);
    EXPECT_TRUE(list()[0]["title"].is_null());

    // Same-second timestamps would hide the reordering; the list breaks ties by id, so wait a tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(api.post(messages_path(older), {{"content", "Primeira pergunta sobre orçamento"}}).status, 200);
    ASSERT_EQ(api.post(messages_path(older), {{"content", "Segunda pergunta"}}).status, 200);
    json items = list();
    EXPECT_EQ(items[0]["id"], older);
    EXPECT_EQ(items[0]["title"], "Primeira pergunta sobre orçamento");
    // Two questions and their two answers make four; the title above still comes from the first
    // question.
    EXPECT_EQ(items[0]["message_count"], 4);
}

TEST(MessageStream, ClientThatLeavesMidwayKeepsItsQuestionAndThePartDelivered) {
    Config config = test_config();
    config.rate = 400;  // slow enough that the client leaves long before the end
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");

    httplib::Client client("127.0.0.1", svc.port());
    std::string received;
    httplib::Request req;
    req.method = "POST";
    req.path = messages_path(id);
    req.headers = api.headers();
    req.body = json{{"content", "Um guia sobre planejamento financeiro #longa"}}.dump();
    req.set_header("Content-Type", "application/json");
    // Returning false makes httplib abandon the request, which is how the client leaves here.
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        received.append(data, n);
        // Searches everything received so far, because the marker may be split between two reads.
        // The opening quote keeps "reasoning_content" from matching.
        return received.find("\"content\"") == std::string::npos;  // leave at the first answer piece
    };
    // The result is not checked because a cancelled request reports an error; the received text
    // shows whether the answer had begun.
    client.send(req);
    ASSERT_NE(received.find("\"content\""), std::string::npos);

    json messages;
    // The service notices the disconnect in its own time, so this polls for up to 100 times 50 ms,
    // about five seconds. A null json has size 0, which lets the loop start.
    for (int i = 0; i < 100 && messages.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        messages = api.get("/app/conversations/" + std::to_string(id)).json_body()["messages"];
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["content"], "Um guia sobre planejamento financeiro #longa");
    std::string stored = messages[1]["content"];
    EXPECT_FALSE(stored.empty());
    EXPECT_LT(stored.size(), 19000u) << "the whole answer was stored although the client left";
    json newest = api.get("/me/usage?limit=1").json_body()["items"][0];
    // 499 is the nonstandard code, known from nginx, for a client that closed the request. It is
    // read from the usage record, as the client was gone.
    EXPECT_EQ(newest["upstream_status"], 499);
    EXPECT_EQ(newest["stream"], true);
}

TEST(MessageStream, RefusesMalformedMessages) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"no content", R"({})", 422},
        {"content not text", R"({"content": 5})", 422},
        {"blank content, no files", R"({"content": "   "})", 422},
        {"ids not a list", R"({"content": "oi", "attachment_ids": 3})", 422},
        {"fractional id", R"({"content": "oi", "attachment_ids": [1.5]})", 422},
        {"consent not boolean", R"({"content": "oi", "consent_auto_route": "sim"})", 422},
        {"not JSON", "oi", 422},
        {"attachment of nobody", R"({"content": "oi", "attachment_ids": [999]})", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent as raw text so that a body that is not JSON can go out unchanged.
        Reply reply = api.post_raw(messages_path(id), c.body, "application/json");
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_TRUE(reply.json_body().contains("detail"));
    }
    EXPECT_EQ(api.post(messages_path(id + 1000), {{"content", "oi"}}).status, 404);
    // No refused request may leave its question behind, so checking has to come before storing.
    EXPECT_TRUE(api.get("/app/conversations/" + std::to_string(id)).json_body()["messages"].empty());
}

}  // namespace
}  // namespace velunor::devservice::testing
