// The session cookie: taken from a sign-in answer's set-cookie header, and held for the origin
// that issued it.
#include <gtest/gtest.h>

#include "service/api_state.h"
#include "service/auth.h"

namespace velunor::service {
namespace {

// A session cookie is followed from the sign-in answer to the requests it may accompany.
// cookie_from_set_cookie cuts the pair out of one header value, and session_cookie_from chooses
// the header. ApiState then keeps the pair together with the origin that issued it: cookie_for
// gives it out only for URLs of that origin, and set_base drops it when the address moves to
// another one.
TEST(CookieFromSetCookie, TakesTheTrimmedPairBeforeTheFirstSemicolonWhenItHoldsAnEqualsSign) {
    struct Case {
        std::string value;
        std::optional<std::string> cookie;
    };
    // Trimming touches only the ends, so the inner spaces and the inner tab survive. The name or
    // the value may be empty, but the equals sign must be there. A non-ASCII byte, a NUL or a DEL
    // refuses the whole value instead of cutting it short. The NUL row passes its length, 11,
    // because the string would otherwise end at "session=a" and be accepted.
    const std::vector<Case> cases = {
        {"session=abc; Path=/; HttpOnly; Secure", "session=abc"},
        {"session=abc", "session=abc"},
        {"  session = a b \t; x=y", "session = a b"},
        {"session=", "session="},
        {"=abc", "=abc"},
        {"a=b=c;", "a=b=c"},
        {"session=a\tb", "session=a\tb"},
        {"garbage; session=abc", std::nullopt},
        {"", std::nullopt},
        {";a=b", std::nullopt},
        {"session=ma\xC3\xA7\xC3\xA3", std::nullopt},
        {std::string("session=a\0b", 11), std::nullopt},
        {"session=a\x7F", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cookie_from_set_cookie(c.value), c.cookie);
    }
}

TEST(SessionCookieFrom, LooksOnlyAtTheFirstSetCookieHeaderWhateverItsCase) {
    // The first cookie header is unusable and the second is good; the result must still be
    // nullopt, so there is no falling back to a later header.
    net::ResponseHead head{200, {{"Content-Type", "application/json"}, {"set-COOKIE", "bad"}, {"Set-Cookie", "s=1"}}};
    EXPECT_EQ(session_cookie_from(head), std::nullopt);
    head.headers[1].value = "s=0; Path=/";
    EXPECT_EQ(session_cookie_from(head), "s=0");
    EXPECT_EQ(session_cookie_from(net::ResponseHead{200, {{"Content-Type", "text/plain"}}}), std::nullopt);
}

}  // namespace
}  // namespace velunor::service

namespace velunor::service {
namespace {

// A page that could point the address at another host must not take the session with it.
TEST(SessionOrigin, TheCookieGoesOnlyToTheOriginThatIssuedIt) {
    ApiState state("https://api.velunor.com.br", nullptr);
    // With no issuer given, the cookie is tied to the origin of the base address.
    state.set_cookie("s=1");
    struct Case {
        const char* url;
        bool sent;
    };
    // Scheme and host are compared without regard to case, and 443 is the default port of https,
    // so the second row is the same origin. In the row with "@", the familiar name is only user
    // information and the host comes after it; a comparison of prefixes would accept that row and
    // the one below it. Text without a scheme has no origin to match.
    const std::vector<Case> cases = {
        {"https://api.velunor.com.br/app/conversations", true},
        {"HTTPS://API.Velunor.com.br:443/me", true},
        {"http://api.velunor.com.br/me", false},
        {"https://api.velunor.com.br:8443/me", false},
        {"https://velunor.com.br/me", false},
        {"https://api.velunor.com.br@elsewhere.example/me", false},
        {"https://api.velunor.com.br.elsewhere.example/me", false},
        {"", false},
        {"api.velunor.com.br/me", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(state.cookie_for(c.url), c.sent ? std::optional<std::string>("s=1") : std::nullopt);
    }
}

TEST(SessionOrigin, MovingTheAddressToAnotherOriginEndsTheSessionAndTheSameOriginKeepsIt) {
    struct Case {
        const char* base;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"https://api.velunor.com.br", false},
        {"https://api.velunor.com.br/v2", false},
        {"https://API.velunor.com.br:443", false},
        {"http://api.velunor.com.br", true},
        {"https://api.velunor.com.br:8443", true},
        {"https://elsewhere.example", true},
        {"", true},
        {"nota url", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        // Each row needs its own state, because a row that ends the session would leave the next
        // one nothing to lose.
        ApiState state("https://api.velunor.com.br", nullptr);
        state.set_cookie("s=1");
        // The return value tells whether a session was ended, not whether the address changed; the
        // signed-out case below moves to another origin and gets false.
        EXPECT_EQ(state.set_base(c.base), c.ends);
        EXPECT_EQ(state.cookie().has_value(), !c.ends);
        // The new base is stored as given, even when it is empty or not a URL.
        EXPECT_EQ(state.base(), c.base);
    }
    ApiState signed_out("https://api.velunor.com.br", nullptr);
    EXPECT_FALSE(signed_out.set_base("https://elsewhere.example")) << "no session to end";
}

TEST(SessionOrigin, ACookieBelongsToTheIssuerItWasTakenFromNotToTheAddressOfTheMoment) {
    ApiState state("https://elsewhere.example", nullptr);
    // The issuer passed here outranks the base address. If the base were used, the first check
    // below would hand the cookie to a host that never issued it.
    state.set_cookie("s=1", "https://api.velunor.com.br/auth/login");
    EXPECT_EQ(state.cookie_for("https://elsewhere.example/me"), std::nullopt);
    EXPECT_EQ(state.cookie_for("https://api.velunor.com.br/me"), "s=1");
    // Passing nullopt clears the cookie, whatever the base address is at that moment.
    state.set_cookie(std::nullopt, "https://api.velunor.com.br/auth/login");
    EXPECT_EQ(state.cookie(), std::nullopt);
}

}  // namespace
}  // namespace velunor::service
