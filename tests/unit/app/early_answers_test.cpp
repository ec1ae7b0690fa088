// The main page's first requests asked by the shell before the page asks: each handed over once,
// and the same, value or error, as the page's own request would have brought.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "app/early_answers.h"
#include "app/service_commands.h"
#include "command_surface.h"

namespace velunor::app {
namespace {

using service::Done;
using service::Result;
using testing_support::CommandSurface;
using namespace std::chrono_literals;

// Asks by keeping each request's `done`, for the test to answer when it likes.
struct HeldRequests {
    std::map<std::string, Done> pending;
    EarlyAnswers::Ask ask() {
        return [this](const std::string& path, Done done) { pending[path] = std::move(done); };
    }
};

Done record(std::optional<Result>& into) {
    return [&into](Result result) { into = std::move(result); };
}

TEST(EarlyAnswers, AnAnswerGoesToTheFirstCallThatNamesItsPathWhetherItCameBeforeOrAfter) {
    HeldRequests service;
    EarlyAnswers early;
    early.start({"/auth/me", "/me/policy"}, service.ask(), 10s);
    ASSERT_EQ(service.pending.size(), 2u);

    service.pending["/auth/me"](Result(Json{{"name", "Ana"}}));
    std::optional<Result> me;
    Done call = record(me);
    ASSERT_TRUE(early.take("/auth/me", call));
    EXPECT_EQ(me, Result(Json{{"name", "Ana"}}));

    std::optional<Result> policy;
    call = record(policy);
    ASSERT_TRUE(early.take("/me/policy", call));
    EXPECT_FALSE(policy);  // still under way: the call waits for it
    service.pending["/me/policy"](Result(std::unexpect, service::ServiceError{500, "Erro 500"}));
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->error().status, 500);

    // Once each: later calls, and paths never asked, go to the service.
    std::optional<Result> again;
    call = record(again);
    EXPECT_FALSE(early.take("/auth/me", call));
    EXPECT_FALSE(early.take("/v1/models", call));
    EXPECT_TRUE(call) << "a call not taken keeps its done";
}

TEST(EarlyAnswers, NoAnswerIsHandedOverOnceForgottenOrPastItsTime) {
    HeldRequests service;
    EarlyAnswers early;
    early.start({"/auth/me"}, service.ask(), 10s);
    service.pending["/auth/me"](Result(Json{{"name", "Ana"}}));
    early.forget();  // signed out, or another address
    std::optional<Result> seen;
    Done call = record(seen);
    EXPECT_FALSE(early.take("/auth/me", call));

    early.start({"/auth/me"}, service.ask(), 0s);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(early.take("/auth/me", call));
    EXPECT_FALSE(seen);
}

// The service's three first paths answering as a session that is known (the user), broken (the
// policy) and expired (the usage) would: what the page gets from the early requests must equal
// what its own request brings.
class FirstRequests : public CommandSurface {
protected:
    FirstRequests() {
        server_.Get("/auth/me", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_content(R"({"name":"Ana","email":"ana@x.com"})", "application/json");
        });
        server_.Get("/me/policy", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 500;
            res.set_content(R"({"detail":"falhou"})", "application/json");
        });
        server_.Get("/me/usage/summary", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits_;
            EXPECT_EQ(req.get_param_value("days"), "30");
            res.status = 401;
            res.set_content("Not authenticated", "text/plain");
        });
        // One request per connection, so that stopping the server waits for no idle one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        api_->set_base("http://127.0.0.1:" + std::to_string(port_));
        api_->set_cookie("sessao=1");
    }
    ~FirstRequests() override {
        server_.stop();
        thread_.join();
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> hits_ = 0;
};

TEST_F(FirstRequests, AnsweredEarlyTheyReturnExactlyWhatThePagesOwnRequestsReturn) {
    const std::vector<std::string> paths = {"/auth/me", "/me/policy", "/me/usage/summary?days=30"};
    ask_first_requests(app_);
    for (int i = 0; i < 500 && hits_ < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(hits_, 3);

    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto early = call("main", "api_get", {{"path", path}});
        const int before = hits_;
        const auto own = call("main", "api_get", {{"path", path}});
        EXPECT_EQ(hits_, before + 1) << "the second call goes to the service";
        EXPECT_EQ(early, own);
    }
    EXPECT_EQ(call("main", "api_get", {{"path", "/auth/me"}}).second.value("name", ""), "Ana");
    EXPECT_FALSE(call("main", "api_get", {{"path", "/me/usage/summary?days=30"}}).first);
}

TEST_F(FirstRequests, NoneIsAskedWithoutASession) {
    api_->set_cookie(std::nullopt);
    ask_first_requests(app_);
    call("main", "api_get", {{"path", "/auth/me"}});
    EXPECT_EQ(hits_, 1);
}

}  // namespace
}  // namespace velunor::app
