// The generic request proxy against real servers on loopback: the error model, what goes on
// the wire, redirects, and many requests at once.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "../../support/gzip.h"
#include "loopback_service.h"
#include "raw_server.h"
#include "service/answer_limits.h"
#include "service/service_request.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

using service::service_request;

// The lambda only borrows `state` and `path`, which is enough because `await` calls it before it
// starts waiting. A command that stays silent for 30 seconds comes back as a rejection with a
// default `ServiceError`, besides the failure `await` records.
Result get(service::ApiState& state, const std::string& path) {
    return await([&](Done done) { service_request(state, "GET", path, std::nullopt, done); });
}

// When `resolves` is empty, the other fields describe the rejection. An empty `detail` means the
// error must carry none, while `Json(nullptr)` means it must carry a JSON null: the two are not
// interchangeable.
struct AnswerCase {
    const char* path;
    std::optional<Json> resolves;  // set when the command must resolve with this value
    std::uint16_t status = 0;
    const char* message = "";
    std::optional<Json> detail;
};

// How many times this process's threads called `name` have been woken (their voluntary context
// switches: each time one slept and was woken).
long wake_ups(std::string_view name) {
    // The count is a sum over every thread of that name, so only the difference between two calls
    // says anything, and only while those threads live. It stays 0 when no thread has the name.
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string thread;
        // A thread may end between the directory listing and this read; its file then yields no
        // line and the thread is skipped.
        if (!std::getline(comm, thread) || thread != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Matching from the start of the line leaves out `nonvoluntary_ctxt_switches:`, which
            // contains the same words. For "voluntary_ctxt_switches:" followed by a tab and 42,
            // the text after the colon is the tab and 42, and `stol` skips the tab.
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

TEST(RequestProxy, TurnsEachKindOfAnswerIntoItsResultOrServiceError) {
    // An error keeps the HTTP status even when that is 200, as for an answer that cannot be taken
    // as JSON. The 400, 409 and 422 rows expect a detail, the 401 and 500 rows none. The bad UTF-8
    // row expects U+FFFD in the text; its literal is split because a hex escape would otherwise
    // swallow the following "b".
    const std::vector<AnswerCase> cases = {
        {"/answer/no-content", Json(nullptr)},
        {"/answer/object", Json::parse(R"({"a":[true,null],"b":1})")},
        {"/answer/plain", std::nullopt, 200, "Resposta inválida da API"},
        {"/answer/html-502", std::nullopt, 502, "Erro 502"},
        {"/answer/consent-409", std::nullopt, 409, "Erro 409",
         Json::parse(R"({"kind":"consent_required","attachments":[3]})")},
        {"/answer/array-422", std::nullopt, 422, "Erro 422", Json::parse(R"([{"loc":["body","x"],"msg":"obrigatório"}])")},
        {"/answer/text-401", std::nullopt, 401, "Sessão expirada"},
        {"/answer/null-400", std::nullopt, 400, "Erro 400", Json(nullptr)},
        {"/answer/array-500", std::nullopt, 500, "Erro 500"},
        {"/answer/bad-utf8", Json::parse("{\"t\":\"a\xEF\xBF\xBD" "b\"}")},
        // Nested far deeper than any answer of the service: refused rather than parsed.
        {"/answer/deep", std::nullopt, 200, "Resposta inválida da API"},
        {"/no/such/route", std::nullopt, 404, "Erro 404"},
    };
    // One state serves all the rows, so a rejected answer must also leave it fit for the next
    // request.
    auto state = make_state(LoopbackService::get().base());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result result = get(*state, c.path);
        // The assertion in this branch ends the whole test, since reading the value of a rejected
        // result is undefined. A fatal failure inside `expect_error` only leaves that helper, and
        // the loop goes on to the next row.
        if (c.resolves) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(*result, *c.resolves);
        } else {
            expect_error(result, c.status, c.message, c.detail);
        }
    }
}

TEST(RequestProxy, AnUnreachableOrUnusableAddressIsAConnectionFailure) {
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port());
    // Without a scheme, even the address of a live server is not a URL of the service.
    const std::string schemeless = LoopbackService::get().base().substr(std::string("http://").size());
    // Each base gets a state of its own. Creating the state has to succeed even for an unusable
    // address, as `make_state` expects one; the failure may only surface with the request.
    for (const std::string& base : {unreachable, std::string(), std::string("file:///etc"), schemeless,
                                    std::string("nota url")}) {
        SCOPED_TRACE(base);
        auto state = make_state(base);
        const Result result = get(*state, "/answer/object");
        ASSERT_FALSE(result.has_value());
        // Status 0 stands for a failure without a usable HTTP answer, which keeps it apart from
        // every real status code.
        EXPECT_EQ(result.error().status, 0);
        EXPECT_TRUE(result.error().message.starts_with("Falha de conexão: ")) << result.error().message;
        EXPECT_FALSE(result.error().detail.has_value());
    }
    auto state = make_state(unreachable);
    // `error()` may only be read on a rejected result; the loop has already asserted that requests
    // to this base are rejected.
    EXPECT_NE(get(*state, "/auth/me").error().message.find(unreachable + "/auth/me"), std::string::npos)
        << "the description names the URL";
}

TEST(RequestProxy, SendsBodiesCompactWithSortedKeysAndNoBodyWhenAbsentOrNull) {
    auto state = make_state(LoopbackService::get().base());
    state->set_cookie("session=abc");
    // The keys are out of order at both levels ("z" before "a", "y" before "b"), so sorting only
    // the outer object would not pass.
    const Json body = Json::parse(R"({"z":1,"a":{"y":"ç","b":[1,2.5]}})");
    struct Case {
        const char* method;
        std::optional<Json> body;
        const char* expected_body;
    };
    // The expected text is compared byte for byte: no spaces, 2.5 unchanged and "ç" sent as itself
    // rather than as an escape. A body of JSON null counts as no body, so it must not go out as
    // the four letters "null".
    const std::vector<Case> cases = {
        {"POST", body, R"({"a":{"b":[1,2.5],"y":"ç"},"z":1})"},
        {"PUT", body, R"({"a":{"b":[1,2.5],"y":"ç"},"z":1})"},
        {"PATCH", Json::array({1, "x"}), R"([1,"x"])"},
        {"POST", std::nullopt, ""},
        {"PATCH", Json(nullptr), ""},
        {"GET", std::nullopt, ""},
        {"DELETE", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.expected_body);
        // The loopback service is shared and keeps what it has seen, so the test counts from here.
        // Exactly one more entry afterwards proves that the request was sent once and that
        // `back()` is this one.
        const std::size_t before = LoopbackService::get().seen("/echo").size();
        const Result result =
            await([&](Done done) { service_request(*state, c.method, "/echo", c.body, done); });
        ASSERT_TRUE(result.has_value()) << result.error().message;
        const auto seen = LoopbackService::get().seen("/echo");
        ASSERT_EQ(seen.size(), before + 1);
        const SeenRequest& request = seen.back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.body, c.expected_body);
        // The first character of an empty expected body is its terminator, which is false, so
        // those rows want no content type.
        EXPECT_EQ(request.get("Content-Type"), *c.expected_body ? "application/json" : "");
        EXPECT_EQ(request.get("User-Agent"), "VelunorDesktop/0.1.0");
        EXPECT_EQ(request.get("Accept"), "*/*");
        EXPECT_EQ(request.get("Cookie"), "session=abc");
        // libcurl can add `Expect: 100-continue` to a request by itself and then hold the body
        // back while it waits for the go-ahead.
        EXPECT_FALSE(request.has("Expect"));
    }
}

TEST(RequestProxy, SendsNoCookieWhenSignedOutAndKeepsNoCookieTheServiceSets) {
    auto state = make_state(LoopbackService::get().base());
    // This request has to come first: a cookie kept from its answer would show up in the next
    // request, and in the state itself.
    ASSERT_TRUE(get(*state, "/answer/set-cookie").has_value());
    ASSERT_TRUE(get(*state, "/echo").has_value());
    EXPECT_FALSE(LoopbackService::get().seen("/echo").back().has("Cookie"));
    EXPECT_FALSE(state->cookie().has_value());
}

TEST(RequestProxy, FollowsTenRedirectsButNotEleven) {
    auto state = make_state(LoopbackService::get().base());
    // Ten and eleven lie on either side of the limit, so being off by one in either direction
    // fails one of the two halves.
    const Result ten = get(*state, "/hop/10");
    ASSERT_TRUE(ten.has_value()) << ten.error().message;
    EXPECT_EQ(*ten, Json::parse(R"({"arrived":true})"));

    const Result eleven = get(*state, "/hop/11");
    ASSERT_FALSE(eleven.has_value());
    // Too many redirects count as a connection failure with status 0, not as an answer with the
    // redirect's own status.
    EXPECT_EQ(eleven.error().status, 0);
    EXPECT_TRUE(eleven.error().message.starts_with("Falha de conexão: ")) << eleven.error().message;
}

TEST(RequestProxy, CarriesTheCookieAlongARedirectOnlyWhenItStaysOnTheSameHostAndPort) {
    auto state = make_state(LoopbackService::get().base());
    state->set_cookie("session=secret");
    // The page at the end of each redirect reports the cookie it received. Comparing whole results
    // also covers a rejection, which then fails the comparison instead of being read as a value.
    EXPECT_EQ(get(*state, "/jump-here"), Result(Json::parse(R"({"cookie":"session=secret"})")));
    EXPECT_EQ(get(*state, "/jump-away"), Result(Json::parse(R"({"cookie":null})")));
}

// What a request carries (a password, a document) goes only where it was sent: a redirect to
// another origin is refused for every request with a body, whatever the redirect's status.
// Requests without a body, and redirects within the origin, are followed as before.
TEST(RequestProxy, ARequestWithABodyFollowsNoRedirectToAnotherOrigin) {
    auto& service = LoopbackService::get();
    auto state = make_state(service.base());
    state->set_cookie("session=secret");
    struct Case {
        const char* method;
        const char* path;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"POST", "/post-jump-away", true},
        {"PUT", "/put-jump-away", true},
        {"POST", "/see-other-away", true},
        {"POST", "/post-jump-here", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Earlier tests and rows may have reached this path, so only a change in the count
        // matters.
        const std::size_t before = service.seen("/elsewhere").size();
        const Result result = await([&](Done done) {
            service_request(*state, c.method, c.path, Json{{"password", "segredo"}}, done);
        });
        // This is checked before the result and for every row, because a refusal reported after
        // the body had already left would still be a leak.
        EXPECT_EQ(service.seen("/elsewhere").size(), before) << "the body reached the other origin";
        if (!c.refused) {
            EXPECT_EQ(result, Result(Json{{"echo", true}}));
            // Within the origin the body must survive the redirect unchanged, not just the
            // request.
            EXPECT_EQ(service.seen("/echo").back().body, R"({"password":"segredo"})");
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 0);
        // The message names the address that was refused, the redirect's target, and not the one
        // first requested.
        EXPECT_TRUE(result.error().message.starts_with(
            "Falha de conexão: redirecionamento para outra origem recusado: " + service.other_base() + "/elsewhere"))
            << result.error().message;
    }
    EXPECT_EQ(get(*state, "/jump-away"), Result(Json::parse(R"({"cookie":null})")))
        << "a request without a body still follows a redirect elsewhere, without the cookie";
}

TEST(RequestProxy, AsksForGzipAndDecodesIt) {
    // Declared before the server, so it is destroyed after it: the script holds it by reference
    // and runs on the server's thread.
    const std::string packed = gzip(R"({"compressed":"sim"})");
    RawServer server([&](const RawRequest&, RawConnection& connection) {
        // The length counts the compressed bytes, as HTTP requires when a content encoding is
        // applied.
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                        "Content-Length: " + std::to_string(packed.size()) + "\r\nConnection: close\r\n\r\n" + packed);
    });
    auto state = make_state(server.base());
    EXPECT_EQ(get(*state, "/z"), Result(Json::parse(R"({"compressed":"sim"})")));
    const auto requests = server.requests();  // held: header() points into it
    ASSERT_EQ(requests.size(), 1u);
    const std::string* accepted = requests[0].header("accept-encoding");
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(*accepted, "gzip");
}

// A hostile service, or anyone on a plain-http path, must not be able to fill the memory: an
// answer past its limit fails that one request, counted after gzip is decoded, and the next
// request on the same state works.
TEST(RequestProxy, AnAnswerPastItsLimitFailsAloneEvenWhenItArrivesCompressed) {
    // One byte past the limit once decoded. A run of equal characters packs so well that the size
    // on the wire stays far below the limit, so a check on received bytes alone would let it
    // through.
    const std::string bomb = gzip(std::string(service::kMaxAnswerBytes + 1, ' '));
    ASSERT_LT(bomb.size(), 512u * 1024) << "the answer is small on the wire";
    // Error bodies have a smaller limit of their own. This one goes out uncompressed, which covers
    // the plain path as well.
    const std::string huge_error(service::kMaxErrorBodyBytes + 1, 'x');
    RawServer server([&](const RawRequest& request, RawConnection& connection) {
        if (request.target == "/bomb") {
            connection.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                            "Content-Length: " + std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb);
        } else if (request.target == "/error") {
            connection.send("HTTP/1.1 500 Oops\r\nContent-Length: " + std::to_string(huge_error.size()) +
                            "\r\nConnection: close\r\n\r\n" + huge_error);
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}");
        }
    });
    auto state = make_state(server.base());
    // Going past the limit replaces the HTTP outcome: status 0 is expected here although the
    // service said 200, and below although it said 500.
    expect_error(get(*state, "/bomb"), 0,
                 "Falha de conexão: resposta maior que o limite de 64 MiB (" + server.base() + "/bomb)");
    expect_error(get(*state, "/error"), 0,
                 "Falha de conexão: resposta maior que o limite de 1 MiB (" + server.base() + "/error)");
    // The last request uses the same state, which shows that the two failures before it left
    // nothing behind.
    EXPECT_EQ(get(*state, "/small"), Result(Json{{"a", 1}}));
}

TEST(RequestProxy, ManyRequestsInFlightAtOnceEachGetItsOwnAnswer) {
    auto state = make_state(LoopbackService::get().base());
    constexpr int kRequests = 16;
    // All the requests are started before the first wait, so they overlap. Each callback shares
    // ownership of its promise, which therefore outlives the loop pass that made it.
    std::vector<std::future<Result>> answers;
    for (int i = 0; i < kRequests; ++i) {
        auto promise = std::make_shared<std::promise<Result>>();
        answers.push_back(promise->get_future());
        service_request(*state, "GET", "/slow/" + std::to_string(i), std::nullopt,
                    [promise](Result result) { promise->set_value(std::move(result)); });
    }
    for (int i = 0; i < kRequests; ++i) {
        // The wait comes first because `get()` has no time limit. Answer i must carry n = i in
        // whatever order the transfers finish, so a mix-up between them shows.
        ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(answers[i].get(), Result(Json{{"n", i}}));
    }
}

TEST(RequestProxy, TheNetworkThreadSleepsWhileNothingIsUnderWayAndWakesForTheNextRequest) {
    auto state = make_state(LoopbackService::get().base());
    // A connection now waits in curl's pool, as after any request.
    ASSERT_TRUE(get(*state, "/answer/object").has_value());
    const long before = wake_ups("network");
    // Without this, a thread under another name would give 0 both times and the check below would
    // pass without measuring anything.
    ASSERT_GT(before, 0) << "no thread called network";
    // Long enough for at least two ticks of a one-second timer, which is more than the single
    // wake-up allowed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // One stray wake-up allowed; a thread polling on a timer wakes every second or more often.
    EXPECT_LE(wake_ups("network") - before, 1);
    // A thread that sleeps must still be woken by new work; one that never woke again would pass
    // the count above.
    ASSERT_TRUE(get(*state, "/answer/object").has_value());
}

}  // namespace
}  // namespace velunor::testing
