// A proxy that asks for a password, over real connections: every kind of request the proxy
// refuses with 407 (forwarded, or its tunnel's CONNECT) is held, none of the refusal reaches it,
// and it goes again whole with the credentials the authority answers; known credentials go from
// the first attempt; no answer ends it with the proxy's error; a stop ends a held request.
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "../../support/proxy_stand_in.h"
#include "common/worker_pool.h"
#include "loopback_service.h"
#include "net/stop_switch.h"
#include "service/service_request.h"
#include "service/upload.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

ProxyCredentials credentials(const char* user, const char* password) { return {user, SecretText(password)}; }

const ProxyCredentials kRight = credentials("ana", "certa");
const ProxyCredentials kWrong = credentials("ana", "errada");

// Stands in for the program's proxy questions: answers each challenge with the next scripted
// answer, or holds it when none is left, and records what it was asked and told.
class Authority {
public:
    std::optional<ProxyCredentials> known;
    std::deque<std::optional<ProxyCredentials>> answers;

    net::ProxyAuth hooks() {
        return {
            .known = [this](const std::string&) { return known; },
            .challenged =
                [this](net::ProxyChallenge challenge, net::ProxyAuthAnswer answer) {
                    std::unique_lock lock(mutex_);
                    challenges_.push_back(std::move(challenge));
                    if (answers.empty()) return held_.push_back(std::move(answer));
                    auto next = std::move(answers.front());
                    answers.pop_front();
                    lock.unlock();
                    answer(std::move(next));
                },
            .accepted = [this](const std::string&,
                               const ProxyCredentials& taken) {
                std::lock_guard lock(mutex_);
                accepted_.push_back(taken);
            },
        };
    }

    std::vector<net::ProxyChallenge> challenges() {
        std::lock_guard lock(mutex_);
        return challenges_;
    }
    std::vector<ProxyCredentials> accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    std::vector<net::ProxyAuthAnswer> held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    std::mutex mutex_;
    std::vector<net::ProxyChallenge> challenges_;
    std::vector<ProxyCredentials> accepted_;
    std::vector<net::ProxyAuthAnswer> held_;
};

class ProxyAuth : public ::testing::Test {
protected:
    void SetUp() override { state_ = through_proxy(true); }

    // A state whose every request goes through the proxy; with the authority or without one.
    std::unique_ptr<service::ApiState> through_proxy(bool with_authority) {
        auto state = make_state(LoopbackService::get().base());
        state->set_proxy_lookup([url = proxy_.url()](const std::string&, net::ProxyAnswer answer) { answer(url); });
        if (with_authority) state->set_proxy_auth(authority_.hooks());
        return state;
    }

    std::size_t seen(const std::string& path) { return LoopbackService::get().seen(path).size(); }

    stand_ins::ProxyStandIn proxy_{"ana:certa"};
    Authority authority_;
    WorkerPool pool_{1};
    std::unique_ptr<service::ApiState> state_;  // last: its requests end before the rest goes
};

TEST_F(ProxyAuth, EveryKindOfRequestGoesAgainWholeWithTheAnswerAndNothingOfTheRefusalReachesIt) {
    const fs::path file = fs::temp_directory_path() / ("velunor-proxy-" + std::to_string(::getpid()) + ".bin");
    std::string bytes(300 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string text(5000, 'x');

    struct Case {
        const char* name;
        const char* path;
        std::function<Result(service::ApiState&)> run;
        std::function<void(const Result&)> check;
    };
    const std::vector<Case> cases = {
        {"GET", "/echo",
         [](service::ApiState& state) {
             return await([&](Done done) { service::service_request(state, "GET", "/echo", std::nullopt, done, "quickask"); });
         },
         [](const Result& r) { EXPECT_EQ(r, Result(Json{{"echo", true}})); }},
        {"POST with a body", "/echo",
         [&](service::ApiState& state) {
             const Json body{{"t", text}};
             return await([&](Done done) { service::service_request(state, "POST", "/echo", body, done); });
         },
         [&](const Result& r) {
             EXPECT_EQ(r, Result(Json{{"echo", true}}));
             const std::string sent = Json{{"t", text}}.dump();
             EXPECT_EQ(LoopbackService::get().seen("/echo").back().body, sent);
         }},
        {"chat stream", "/app/conversations/4/messages",
         [](service::ApiState& state) {
             const StreamOutcome outcome = await_stream(state, {4, "oi", std::nullopt, std::nullopt});
             EXPECT_EQ(outcome.events.size(), 5u);
             const std::pair<std::string, std::string> last{"token", "c4-3"};
             EXPECT_EQ(outcome.events.back(), last);
             return outcome.result;
         },
         [](const Result& r) { EXPECT_EQ(r, Result(Json(nullptr))); }},
        {"upload", "/app/conversations/12/attachments",
         [&](service::ApiState& state) {
             return await([&](Done done) { service::upload_attachment(state, pool_, 12, file.string(), done); });
         },
         [&](const Result& r) {
             EXPECT_EQ(r, Result(Json{{"id", 1}}));
             EXPECT_TRUE(LoopbackService::get().seen("/app/conversations/12/attachments").back().body == bytes)
                 << "the file did not arrive whole";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        authority_.answers = {kRight};
        const std::size_t challenged = authority_.challenges().size();
        const int refused = proxy_.refused();
        const std::size_t arrived = seen(c.path);

        c.check(c.run(*state_));
        const auto challenges = authority_.challenges();
        ASSERT_EQ(challenges.size(), challenged + 1);
        EXPECT_EQ(challenges.back().proxy, proxy_.url());
        EXPECT_FALSE(challenges.back().tried);
        EXPECT_EQ(proxy_.refused(), refused + 1);
        EXPECT_EQ(seen(c.path), arrived + 1) << "the service saw the request once, after the answer";
    }
    EXPECT_EQ(authority_.challenges().front().requester, "quickask");
    fs::remove(file);
}

// An https address goes through the proxy in a tunnel; its CONNECT is refused, then opened with
// the answer (and the nothing listening behind it is the proxy's to report).
TEST_F(ProxyAuth, ARefusedTunnelIsHeldAndOpenedWithTheAnswer) {
    authority_.answers = {kRight};
    state_->set_base("https://127.0.0.1:1");
    const Result result =
        await([&](Done done) { service::service_request(*state_, "GET", "/x", std::nullopt, done); });
    ASSERT_EQ(authority_.challenges().size(), 1u);
    EXPECT_EQ(proxy_.refused(), 1);
    EXPECT_EQ(proxy_.targets(), std::vector<std::string>{"CONNECT 127.0.0.1:1"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Falha de conexão com o proxy 127.0.0.1:" +
                                                   std::to_string(proxy_.port()) + ": "))
        << result.error().message;
}

// The first request learns which scheme the proxy takes (curl asks it, within the transfer);
// later ones send their credentials with their first byte.
TEST_F(ProxyAuth, KnownCredentialsGoFromTheFirstAttemptAndLaterRequestsNeedNoSecondTry) {
    authority_.known = kRight;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Result result =
            await([&](Done done) { service::service_request(*state_, "POST", "/echo", Json{{"n", round}}, done); });
        EXPECT_EQ(result, Result(Json{{"echo", true}}));
    }
    EXPECT_TRUE(authority_.challenges().empty());
    EXPECT_LE(proxy_.refused(), 1);
    EXPECT_EQ(proxy_.passed(), 3);
    EXPECT_EQ(authority_.accepted(), std::vector<ProxyCredentials>(3, kRight));
}

TEST_F(ProxyAuth, RefusedCredentialsAreChallengedAgainNamingWhatWasTried) {
    authority_.answers = {kWrong, kRight};
    const Result result =
        await([&](Done done) { service::service_request(*state_, "GET", "/echo", std::nullopt, done); });
    EXPECT_EQ(result, Result(Json{{"echo", true}}));
    const auto challenges = authority_.challenges();
    ASSERT_EQ(challenges.size(), 2u);
    EXPECT_FALSE(challenges[0].tried);
    EXPECT_EQ(challenges[1].tried, kWrong);
    EXPECT_EQ(authority_.accepted(), std::vector<ProxyCredentials>{kRight});
}

// The sign-in's handlers would take the refusal's head as the service's answer and end the
// session; it never reaches them, with or without someone to answer the proxy.
TEST_F(ProxyAuth, WithoutCredentialsTheRequestEndsWithTheProxysErrorAndTheSessionStays) {
    for (const bool with_authority : {true, false}) {
        SCOPED_TRACE(with_authority ? "cancelled" : "nobody to ask");
        auto state = through_proxy(with_authority);
        authority_.answers = {std::nullopt};
        state->set_cookie("session=antes");
        SaveRecorder saves(*state);
        const Result result = await([&](Done done) { service::login(*state, saves.saver(), "a@b.c", "s", done); });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().status, 0);
        EXPECT_EQ(result.error().message, "Falha de conexão com o proxy 127.0.0.1:" + std::to_string(proxy_.port()) +
                                              ": o proxy pede usuário e senha (HTTP 407) (" +
                                              LoopbackService::get().base() + "/auth/login)");
        EXPECT_EQ(state->cookie(), "session=antes");
    }
}

TEST_F(ProxyAuth, AStopEndsAHeldStreamAtOnceAndALateAnswerSendsNothing) {
    const std::size_t arrived = seen("/app/conversations/6/messages");
    auto stop = std::make_shared<net::StopSwitch>();
    std::promise<Result> finished;
    service::chat_stream(*state_, {6, "oi", std::nullopt, std::nullopt}, {},
                         [&](Result result) { finished.set_value(std::move(result)); }, stop);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (authority_.held().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(authority_.held().size(), 1u);

    std::promise<bool> stopped;
    stop->stop([&](bool ended) { stopped.set_value(ended); });
    EXPECT_TRUE(stopped.get_future().get());
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), Result(Json(nullptr)));

    authority_.held().front()(kRight);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(seen("/app/conversations/6/messages"), arrived);
    EXPECT_EQ(proxy_.passed(), 0);
}

}  // namespace
}  // namespace velunor::testing
