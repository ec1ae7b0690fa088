/*
 * Tests signing in, staying signed in and signing out, with the session carried by a cookie.
 * Signing in returns Set-Cookie headers, and the first cookie's name and value, sent back,
 * identify the account on later requests. The tests cover what opens a session, what does not, and
 * which routes demand one. Each test runs against its own service, so sessions opened in one are
 * unknown in another.
 */
#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

// A reply can carry several Set-Cookie headers, so all are collected. An empty list shows that the
// sign-in opened no session.
std::vector<std::string> set_cookies(const Reply& reply) {
    std::vector<std::string> out;
    for (const auto& [name, value] : reply.headers)
        if (name == "Set-Cookie") out.push_back(value);
    return out;
}

TEST(Session, SignInSetsTheSessionInTheFirstCookieAndAnswersTheProfile) {
    RunningService svc;
    Api anonymous(svc.port());
    // The spaces and capitals are deliberate: the address must still match the account, and the
    // profile must return it in its plain form.
    Reply login = anonymous.post("/auth/login", {{"email", " Demo@Velunor.com.br "}, {"password", "velunor-demo"}});
    ASSERT_EQ(login.status, 200) << login.body;
    auto cookies = set_cookies(login);
    // ASSERT guards the indexing of the first two cookies below.
    ASSERT_GE(cookies.size(), 2u);
    EXPECT_TRUE(cookies[0].starts_with("velunor_session="));
    for (const char* attribute : {"; Path=/", "; HttpOnly", "; SameSite=Lax"})
        EXPECT_NE(cookies[0].find(attribute), std::string::npos) << attribute;
    EXPECT_FALSE(cookies[1].starts_with("velunor_session="));
    json profile = login.json_body();
    EXPECT_EQ(profile["name"], "Marina Azevedo");
    EXPECT_EQ(profile["email"], "demo@velunor.com.br");
    EXPECT_TRUE(profile.contains("id"));

    // Sends back only the part before the first semicolon, as a browser does; the attributes are
    // not part of the cookie.
    Api me(svc.port(), cookies[0].substr(0, cookies[0].find(';')));
    EXPECT_EQ(me.get("/auth/me").json_body()["email"], "demo@velunor.com.br");
}

TEST(Session, FirstAccessAndWrongCredentialsOpenNoSession) {
    RunningService svc;
    Api anonymous(svc.port());
    Reply first = anonymous.post("/auth/login", {{"email", "novo@velunor.com.br"}, {"password", "velunor-demo"}});
    EXPECT_EQ(first.status, 200);
    // Compares the whole body: status 200 here does not mean signed in, and no profile field may
    // come along.
    EXPECT_EQ(first.json_body(), json({{"status", "verify_email"}}));
    EXPECT_TRUE(set_cookies(first).empty());

    // A wrong password and an unknown address both give 401 without a cookie, so the status does
    // not reveal which accounts exist.
    for (json body : {json{{"email", "demo@velunor.com.br"}, {"password", "errada"}},
                      json{{"email", "ninguem@velunor.com.br"}, {"password", "velunor-demo"}}}) {
        Reply wrong = anonymous.post("/auth/login", body);
        EXPECT_EQ(wrong.status, 401);
        EXPECT_TRUE(wrong.json_body()["detail"].is_string());
        EXPECT_TRUE(set_cookies(wrong).empty());
    }
    // A missing password is a malformed request and gets 422, not the 401 of a wrong one.
    EXPECT_EQ(anonymous.post("/auth/login", {{"email", "demo@velunor.com.br"}}).status, 422);
}

TEST(Session, EveryOperationRefusesMissingOrUnknownCookies) {
    RunningService svc;
    // The ids need not exist and the body "{}" need not suit the route: the 401 has to come before
    // any lookup or validation.
    struct Route {
        const char* method;
        const char* path;
    } routes[] = {
        {"GET", "/auth/me"},           {"POST", "/auth/logout"},          {"GET", "/v1/models"},
        {"GET", "/app/conversations"}, {"POST", "/app/conversations"},    {"GET", "/app/conversations/1"},
        {"DELETE", "/app/conversations/1"}, {"POST", "/app/conversations/1/messages"},
        {"POST", "/app/conversations/1/attachments"}, {"GET", "/app/conversations/1/attachments/1/estimate?model=x"},
        {"DELETE", "/app/conversations/1/attachments/1"}, {"GET", "/me/policy"}, {"PUT", "/me/policy"},
        {"GET", "/me/policy/catalog"}, {"GET", "/me/usage/summary?days=30"}, {"GET", "/me/usage?limit=50&offset=0"},
        {"GET", "/me/api_keys"}, {"POST", "/me/api_keys"}, {"POST", "/me/api_keys/1/revoke"}, {"PATCH", "/me/api_keys/1"},
    };
    // No cookie, the right name with an unknown value, and a different name. With twenty routes
    // this makes 60 requests.
    for (const char* cookie : {"", "velunor_session=ffff", "outra=1"}) {
        for (const auto& r : routes) {
            SCOPED_TRACE(std::string(r.method) + " " + r.path + " [" + cookie + "]");
            httplib::Client client("127.0.0.1", svc.port());
            httplib::Headers headers;
            if (*cookie) headers.emplace("Cookie", cookie);
            // Built by hand because the method varies by row; send accepts any method, so one code
            // path serves the whole table.
            httplib::Request req;
            req.method = r.method;
            req.path = r.path;
            req.headers = headers;
            req.body = "{}";
            req.set_header("Content-Type", "application/json");
            auto res = client.send(req);
            // Stops the test when no answer came, since the lines below dereference the result.
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401);
            EXPECT_TRUE(json::parse(res->body)["detail"].is_string());
        }
    }
}

TEST(Session, SignOutEndsOnlyThatSession) {
    RunningService svc;
    Api first = Api::signed_in(svc.port());
    // A second sign-in to the same account must yield a separate session, which survives when the
    // first one signs out.
    Api second = Api::signed_in(svc.port());
    ASSERT_EQ(first.get("/auth/me").status, 200);
    EXPECT_EQ(first.post_empty("/auth/logout").status, 204);
    EXPECT_EQ(first.get("/auth/me").status, 401);
    // Signing out again gives 401 because the cookie no longer stands for a session.
    EXPECT_EQ(first.post_empty("/auth/logout").status, 401);
    EXPECT_EQ(second.get("/auth/me").status, 200);
}

TEST(Session, TheSessionCookieIsFoundAmongOthers) {
    RunningService svc;
    Api session = Api::signed_in(svc.port());
    // The session cookie sits in the middle, so it must be found with a neighbour on each side and
    // a space after the semicolon.
    Api mixed(svc.port(), "tema=escuro; " + session.cookie() + "; idioma=pt");
    EXPECT_EQ(mixed.get("/auth/me").status, 200);
}

}  // namespace
}  // namespace velunor::devservice::testing
