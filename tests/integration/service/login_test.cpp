// Signing in and out against a real server: where the cookie comes from, when it is saved,
// and that signing out always ends the local session.
#include "loopback_service.h"
#include "raw_server.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

// One row of the sign-in table. When resolves is empty the call must fail, and only then are
// status and message compared.
struct LoginCase {
    const char* prefix;                 // the base's path, selecting the service's answer
    std::optional<std::string> cookie;  // held after the command
    // One element for each save, in order: an element of nullopt is a save that stores "no
    // cookie", while an empty list means that nothing was saved.
    std::vector<std::optional<std::string>> saves;
    std::optional<Json> resolves;
    std::uint16_t status = 0;
    const char* message = "";
};

// A sign-in answer replaces the session: with its own cookie, or with none when it carries no
// usable one, so the previous user's session never outlives a new sign-in.
TEST(Login, TakesTheFirstSetCookiePairOrEndsTheOldSessionAndSavesOnlyBelow400) {
    const std::string old = "session=old";
    // Each prefix picks a sign-in route in LoopbackService::routes. "/two-cookies" sends
    // "session=abc123; Path=/; HttpOnly" and then "other=zzz", of which only "session=abc123" is
    // kept. "/no-equals" starts with "garbage; session=x", and neither the later pair nor the
    // second header is taken instead. "/refused" changes the cookie in memory without a save;
    // "/empty" saves its cookie although the call fails for want of a body.
    const std::vector<LoginCase> cases = {
        {"/two-cookies", "session=abc123", {"session=abc123"}, Json::parse(R"({"id":1,"name":"Ana Souza"})")},
        {"/no-equals", std::nullopt, {std::nullopt}, Json::parse(R"({"id":1})")},
        {"/not-ascii", std::nullopt, {std::nullopt}, Json::parse(R"({"id":1})")},
        {"/no-cookie", std::nullopt, {std::nullopt}, Json::parse(R"({"status":"verify_email"})")},
        {"/refused", "session=fresh", {}, std::nullopt, 401, "E-mail ou senha incorretos"},
        {"/empty", "session=empty-body", {"session=empty-body"}, std::nullopt, 200, "Resposta inválida da API"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // The prefix becomes part of the base, so the same sign-in call posts to
        // "/two-cookies/auth/login" in one row and to "/refused/auth/login" in another.
        auto state = make_state(LoopbackService::get().base() + c.prefix);
        // Holding a cookie beforehand makes an expected nullopt prove that it was removed, not
        // merely that none was ever set.
        state->set_cookie(old);
        SaveRecorder saves(*state);
        const Result result = await([&](Done done) {
            service::login(*state, saves.saver(), "ana@example.com", "s3nh\"a", done);
        });
        if (c.resolves) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(*result, *c.resolves);
        } else {
            expect_error(result, c.status, c.message);
        }
        EXPECT_EQ(state->cookie(), c.cookie);
        EXPECT_EQ(saves.saved(), c.saves);

        // The record outlives each test and is matched by whole path, so the prefix is needed and
        // back() is this row's request. The ASSERT keeps back() from being called on an empty
        // vector.
        const auto seen = LoopbackService::get().seen(std::string(c.prefix) + "/auth/login");
        ASSERT_FALSE(seen.empty());
        // Compared as text: the quote inside the password has to arrive escaped, and key order and
        // spacing count too.
        EXPECT_EQ(seen.back().body, R"({"email":"ana@example.com","password":"s3nh\"a"})");
        EXPECT_EQ(seen.back().get("Content-Type"), "application/json");
        EXPECT_FALSE(seen.back().has("Cookie")) << "sign-in never sends the held cookie";
    }
}

TEST(Login, AnUnreachableServiceChangesNothing) {
    // closed_port gives a port that was just released, so the connection is refused.
    auto state = make_state("http://127.0.0.1:" + std::to_string(closed_port()));
    state->set_cookie("session=old");
    SaveRecorder saves(*state);
    const Result result = await([&](Done done) { service::login(*state, saves.saver(), "a", "b", done); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_TRUE(result.error().message.starts_with("Falha de conexão: "));
    EXPECT_EQ(state->cookie(), "session=old");
    EXPECT_TRUE(saves.saved().empty());
}

// The password must never reach a server the user did not sign in to: a redirect of the
// sign-in to another origin is refused, and the page is not told that sign-in succeeded.
TEST(Login, RefusesARedirectToAnotherOriginAndSendsTheCredentialsNowhereElse) {
    auto& service = LoopbackService::get();
    // Other requests to this path stay in the shared record, so only the difference from this
    // count tells anything.
    const std::size_t elsewhere_before = service.seen("/elsewhere").size();
    // This route answers with a 307, which asks the client to repeat the POST with its body,
    // password included, at the new address.
    auto state = make_state(service.base() + "/redirected");
    state->set_cookie("session=old");
    SaveRecorder saves(*state);
    const Result result = await([&](Done done) { service::login(*state, saves.saver(), "a@b.c", "segredo", done); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_TRUE(result.error().message.starts_with("Falha de conexão: redirecionamento para outra origem recusado: " +
                                                   service.other_base() + "/elsewhere"))
        << result.error().message;
    EXPECT_EQ(service.seen("/elsewhere").size(), elsewhere_before);
    EXPECT_TRUE(saves.saved().empty());
}

TEST(Login, ACookieTakenBeforeTheBodyBreaksOffStaysInMemoryUnsaved) {
    // The head is complete but promises 100 bytes, and only the 6 of {"id": follow. The server
    // closes the connection when the script returns, so the transfer fails after the cookie was
    // taken.
    RawServer server([](const RawRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nSet-Cookie: session=partial; Path=/\r\nContent-Length: 100\r\n"
                        "Connection: close\r\n\r\n{\"id\":");
    });
    auto state = make_state(server.base());
    SaveRecorder saves(*state);
    const Result result = await([&](Done done) { service::login(*state, saves.saver(), "a", "b", done); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(state->cookie(), "session=partial");
    EXPECT_TRUE(saves.saved().empty());
}

TEST(Logout, SendsTheCookieThenClearsAndSavesWhateverTheOutcome) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "service answers" : "service unreachable");
        const std::string base = reachable ? LoopbackService::get().base()
                                           : "http://127.0.0.1:" + std::to_string(closed_port());
        auto state = make_state(base);
        state->set_cookie("session=bye");
        SaveRecorder saves(*state);
        // With an unreachable service the count must stay as it is; with a reachable one it grows
        // by exactly one.
        const std::size_t before = LoopbackService::get().seen("/auth/logout").size();
        const Result result = await([&](Done done) { service::logout(*state, saves.saver(), done); });
        // Signing out resolves with null in both rounds, so a failed connection is not reported as
        // an error.
        EXPECT_EQ(result, Result(Json(nullptr)));
        EXPECT_FALSE(state->cookie().has_value());
        EXPECT_EQ(saves.saved(), std::vector<std::optional<std::string>>{std::nullopt});
        const auto seen = LoopbackService::get().seen("/auth/logout");
        ASSERT_EQ(seen.size(), before + (reachable ? 1 : 0));
        // In the unreachable round back() would be an earlier round's request, or would read an
        // empty vector.
        if (reachable) {
            EXPECT_EQ(seen.back().get("Cookie"), "session=bye");
            EXPECT_EQ(seen.back().body, "");
            EXPECT_FALSE(seen.back().has("Content-Type"));
        }
    }
}

}  // namespace
}  // namespace velunor::testing
