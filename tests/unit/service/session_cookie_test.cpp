// The session cookie taken from a sign-in answer's set-cookie header.
#include <gtest/gtest.h>

#include "service/auth.h"

namespace velunor::service {
namespace {

TEST(CookieFromSetCookie, TakesTheTrimmedPairBeforeTheFirstSemicolonWhenItHoldsAnEqualsSign) {
    struct Case {
        std::string value;
        std::optional<std::string> cookie;
    };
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
    net::ResponseHead head{200, {{"Content-Type", "application/json"}, {"set-COOKIE", "bad"}, {"Set-Cookie", "s=1"}}};
    EXPECT_EQ(session_cookie_from(head), std::nullopt);
    head.headers[1].value = "s=0; Path=/";
    EXPECT_EQ(session_cookie_from(head), "s=0");
    EXPECT_EQ(session_cookie_from(net::ResponseHead{200, {{"Content-Type", "text/plain"}}}), std::nullopt);
}

}  // namespace
}  // namespace velunor::service
