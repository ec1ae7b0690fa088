// The chat answer stream over real connections: events as they arrive and in order, the
// request body, refusals before any event, and streams that end early or badly.
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "loopback_service.h"
#include "raw_server.h"
#include "service/answer_limits.h"
#include "service/service_request.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

Events expected_answer(long long id) {
    Events events{{"reasoning", "r" + std::to_string(id)}};
    for (int i = 0; i < 4; ++i) events.emplace_back("token", "c" + std::to_string(id) + "-" + std::to_string(i));
    return events;
}

TEST(ChatStream, PushesEveryPieceInOrderBeforeResolvingWithNull) {
    auto state = make_state(LoopbackService::get().base());
    state->set_cookie("session=chat");
    const StreamOutcome outcome = await_stream(*state, {77, "Olá, \"mundo\"", std::vector<std::int64_t>{9, 3}, true});
    EXPECT_EQ(outcome.result, Result(Json(nullptr)));
    EXPECT_EQ(outcome.events, expected_answer(77));
    EXPECT_FALSE(outcome.emitted_after_done);

    const auto seen = LoopbackService::get().seen("/app/conversations/77/messages");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().body, R"({"attachment_ids":[9,3],"consent_auto_route":true,"content":"Olá, \"mundo\""})");
    EXPECT_EQ(seen.back().get("Content-Type"), "application/json");
    EXPECT_EQ(seen.back().get("Cookie"), "session=chat");
}

TEST(ChatStream, AConsentRequestRejectsWith409BeforeAnyEvent) {
    auto state = make_state(LoopbackService::get().base());
    const StreamOutcome outcome = await_stream(*state, {409, "resuma o anexo", std::nullopt, std::nullopt});
    expect_error(outcome.result, 409, "Erro 409", Json::parse(R"({"kind":"consent_required","attachment_ids":[5]})"));
    EXPECT_TRUE(outcome.events.empty());
}

const std::string kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

std::string token_event(std::string_view text) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(text) + "\"}}]}\n\n";
}

TEST(ChatStream, AStreamBrokenOffRejectsAfterTheEventsAlreadyPushed) {
    RawServer server([](const RawRequest&, RawConnection& connection) {
        connection.send(kStreamHead);
        connection.send(chunk(token_event("um") + token_event("dois")));
        connection.send(chunk("data: {\"choices\":[{\"delta\":{\"content\":\"tr"));
        // The connection closes here, without the last chunk.
    });
    auto state = make_state(server.base());
    const StreamOutcome outcome = await_stream(*state, {1, "oi", std::nullopt, std::nullopt});
    EXPECT_EQ(outcome.events, (Events{{"token", "um"}, {"token", "dois"}}));
    ASSERT_FALSE(outcome.result.has_value());
    EXPECT_EQ(outcome.result.error().status, 0);
    EXPECT_TRUE(outcome.result.error().message.starts_with("Falha de conexão: ")) << outcome.result.error().message;
}

TEST(ChatStream, PiecesSplitAnywhereOnTheWireGiveWholeEventsAndTrailingBytesAreDropped) {
    // "é" split between its two bytes, an event's two LFs in different pieces, CR LF lines,
    // an event line, "[DONE]" mid-stream, and a last event without its blank line.
    const std::vector<std::string> pieces = {
        "event: message\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3",
        "\xA9\"}}]}\r\n",
        "\n",
        "data: [DONE]\n\ndata:{\"choices\":[{\"delta\":{\"reasoning_content\":\"pensando\"}}]}\n",
        "\ndata: {\"choices\":[{\"delta\":{\"content\":\"perdido\"}}]}\n",
    };
    RawServer server([&](const RawRequest&, RawConnection& connection) {
        connection.send(kStreamHead);
        for (const auto& piece : pieces) connection.send(chunk(piece), std::chrono::milliseconds(20));
        connection.send("0\r\n\r\n");
    });
    auto state = make_state(server.base());
    const StreamOutcome outcome = await_stream(*state, {2, "oi", std::vector<std::int64_t>{}, false});
    EXPECT_EQ(outcome.result, Result(Json(nullptr)));
    EXPECT_EQ(outcome.events, (Events{{"token", "café"}, {"reasoning", "pensando"}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"content":"oi"})");
}

// Behind a proxy that rewrote the line ends to CR LF or CR, each event still reaches the page as
// soon as its blank line arrives: the service sends its next piece only once the page has the
// event before it (or five seconds have passed).
TEST(ChatStream, EventsWhoseLineEndsAProxyRewroteArePushedAsTheyArrive) {
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> texts;
    };
    auto seen = std::make_shared<Seen>();
    const auto pushed = [seen](std::size_t count) {
        std::unique_lock lock(seen->mutex);
        return seen->changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen->texts.size() >= count; });
    };
    const std::vector<std::string> events = {
        "data: {\"choices\":[{\"delta\":{\"content\":\"um\"}}]}\r\n\r\n",
        "event: message\rdata: {\"choices\":[{\"delta\":{\"content\":\"dois\"}}]}\r\r",
        "id: 3\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"tr\xC3",
        "\xAAs\"}}]}\r\n\r",
        "\n",
    };
    std::vector<bool> in_time;
    RawServer server([&](const RawRequest&, RawConnection& connection) {
        connection.send(kStreamHead);
        for (std::size_t i = 0; i < events.size(); ++i) {
            connection.send(chunk(events[i]));
            if (i != 2 && i != 3) in_time.push_back(pushed(in_time.size() + 1));
        }
        connection.send("0\r\n\r\n");
    });
    auto state = make_state(server.base());
    const auto emit = [seen](const service::StreamEvent& event) {
        std::lock_guard lock(seen->mutex);
        seen->texts.push_back(event.text);
        seen->changed.notify_all();
    };
    const Result result = await([&](Done done) { service::chat_stream(*state, {4, "oi", std::nullopt, std::nullopt}, emit, done); });
    EXPECT_EQ(result, Result(Json(nullptr)));
    EXPECT_EQ(in_time, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(seen->texts, (std::vector<std::string>{"um", "dois", "três"}));
}

TEST(ChatStream, AnErrorAnswerWhoseBodyBreaksOffStillRejectsWithItsStatus) {
    RawServer server([](const RawRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 50\r\nConnection: close\r\n\r\n{\"det");
    });
    auto state = make_state(server.base());
    const StreamOutcome outcome = await_stream(*state, {3, "oi", std::nullopt, std::nullopt});
    expect_error(outcome.result, 503, "Erro 503");
    EXPECT_TRUE(outcome.events.empty());
}

// A stream may run as long as the answer takes, but one event that never ends, or an error
// page without end, must not fill the memory: the call fails (with the limit named, after the
// events already pushed) and the next call on the same state is served.
TEST(ChatStream, AnEventOrErrorBodyPastItsLimitFailsTheCallAfterTheEventsAlreadyPushed) {
    const std::string endless_line = "data: " + std::string(service::kMaxPendingEventBytes, 'x');
    const std::string huge_error(service::kMaxErrorBodyBytes + 1, 'x');
    RawServer server([&](const RawRequest& request, RawConnection& connection) {
        if (request.target.starts_with("/app/conversations/1/")) {
            connection.send(kStreamHead);
            connection.send(chunk(token_event("antes")));
            for (std::size_t at = 0; at < endless_line.size(); at += 1 << 20) {
                connection.send(chunk(std::string_view(endless_line).substr(at, 1 << 20)), std::chrono::milliseconds(0));
            }
            connection.send("0\r\n\r\n");
        } else {
            connection.send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: " + std::to_string(huge_error.size()) +
                            "\r\nConnection: close\r\n\r\n" + huge_error);
        }
    });
    auto state = make_state(server.base());
    const StreamOutcome endless = await_stream(*state, {1, "oi", std::nullopt, std::nullopt});
    EXPECT_EQ(endless.events, (Events{{"token", "antes"}}));
    expect_error(endless.result, 0,
                 "Falha de conexão: evento da resposta maior que o limite de 8 MiB (" + server.base() +
                     "/app/conversations/1/messages)");

    const StreamOutcome error_page = await_stream(*state, {2, "oi", std::nullopt, std::nullopt});
    EXPECT_TRUE(error_page.events.empty());
    // An error body that cannot be read whole counts as empty: the status still reaches the page.
    expect_error(error_page.result, 502, "Erro 502");
}

TEST(ChatStream, SeveralStreamsAndRequestsAtOnceEachKeepTheirOwnEventsInOrder) {
    auto state = make_state(LoopbackService::get().base());
    constexpr int kStreams = 6;
    std::vector<std::future<StreamOutcome>> streams;
    std::vector<std::future<Result>> requests;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::async(std::launch::async, [&state, i] {
            return await_stream(*state, {1000 + i, "pergunta", std::nullopt, std::nullopt});
        }));
        requests.push_back(std::async(std::launch::async, [&state, i] {
            return await([&](Done done) {
                service::service_request(*state, "GET", "/slow/" + std::to_string(i), std::nullopt, done);
            });
        }));
    }
    for (int i = 0; i < kStreams; ++i) {
        SCOPED_TRACE(i);
        const StreamOutcome outcome = streams[i].get();
        EXPECT_EQ(outcome.result, Result(Json(nullptr)));
        EXPECT_EQ(outcome.events, expected_answer(1000 + i));
        EXPECT_FALSE(outcome.emitted_after_done);
        EXPECT_EQ(requests[i].get(), Result(Json{{"n", i}}));
    }
}

}  // namespace
}  // namespace velunor::testing
