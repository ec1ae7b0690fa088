// One question for many: requests a proxy challenges wait behind one question per proxy, its
// answer resumes them all, and credentials are kept once the proxy has taken them.
#include "app/proxy_questions.h"

#include <gtest/gtest.h>

namespace velunor::app {
namespace {

constexpr const char* kProxy = "http://proxy.empresa:3128";
constexpr const char* kOther = "http://outro:8080";

ProxyCredentials credentials(const char* user, const char* password) { return {user, SecretText(password)}; }

// The questions asked and credentials kept, and each challenged request's resumption.
class Questions : public testing::Test {
protected:
    using Resumed = std::optional<std::optional<ProxyCredentials>>;  // outer: resumed at all
    static inline const Resumed kEnded{std::in_place};                // resumed without credentials

    Questions()
        : questions_({.ask = [this](const ProxyQuestions::Question& q) { asked_.push_back(q); },
                      .keep = [this](const std::string& proxy,
                                     const ProxyCredentials& c) { kept_.emplace_back(proxy, c); }}) {}

    // A request of `requester` that carried `tried`; its resumption lands in the returned slot.
    std::shared_ptr<Resumed> challenge(const char* proxy, std::optional<ProxyCredentials> tried,
                                       const std::string& requester = "main") {
        auto slot = std::make_shared<Resumed>();
        questions_.challenged(proxy, std::move(tried), requester,
                              [slot](std::optional<ProxyCredentials> c) { *slot = std::move(c); });
        return slot;
    }

    ProxyQuestions questions_;
    std::vector<ProxyQuestions::Question> asked_;
    std::vector<std::pair<std::string, ProxyCredentials>> kept_;
};

TEST_F(Questions, RequestsChallengedTogetherWaitBehindOneQuestionAndAllGoAgainWithItsAnswer) {
    auto first = challenge(kProxy, std::nullopt, "quickask");
    auto second = challenge(kProxy, std::nullopt, "main");
    auto third = challenge(kProxy, std::nullopt, "");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].proxy, "proxy.empresa:3128");
    EXPECT_EQ(asked_[0].window, "quickask") << "asked where the first request came from";
    EXPECT_FALSE(asked_[0].refused);
    EXPECT_FALSE(*first || *second || *third);
    EXPECT_FALSE(questions_.asked_in("main"));

    const auto given = credentials("ana", "s3nha");
    ASSERT_TRUE(questions_.answer(asked_[0].id, "quickask", given));
    for (const auto& slot : {first, second, third}) EXPECT_EQ(*slot, Resumed(given));
    EXPECT_EQ(questions_.known(kProxy), given);
    EXPECT_FALSE(questions_.asked_in("quickask"));

    // A request that left before the answer, and meets the refusal after it, goes again at once.
    auto late = challenge(kProxy, std::nullopt);
    EXPECT_EQ(*late, Resumed(given));
    EXPECT_EQ(asked_.size(), 1u);

    // Kept once, when the proxy takes them; not before.
    EXPECT_TRUE(kept_.empty());
    questions_.accepted(kProxy, given);
    questions_.accepted(kProxy, given);
    ASSERT_EQ(kept_.size(), 1u);
    EXPECT_EQ(kept_[0].first, "proxy.empresa:3128");
    EXPECT_EQ(kept_[0].second, given);
}

TEST_F(Questions, RefusedCredentialsAskOnceMoreSayingSoAndAreNeverKept) {
    challenge(kProxy, std::nullopt);
    const auto wrong = credentials("ana", "errada");
    ASSERT_TRUE(questions_.answer(asked_[0].id, "main", wrong));

    auto again = challenge(kProxy, wrong);
    auto also = challenge(kProxy, wrong, "quickask");
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(asked_[1].refused);
    EXPECT_EQ(asked_[1].window, "main");
    EXPECT_NE(asked_[1].id, asked_[0].id);
    EXPECT_FALSE(*again || *also);
    EXPECT_EQ(questions_.asked_in("main")->id, asked_[1].id);

    const auto right = credentials("ana", "certa");
    ASSERT_TRUE(questions_.answer(asked_[1].id, "main", right));
    EXPECT_EQ(*again, Resumed(right));
    EXPECT_EQ(*also, Resumed(right));
    questions_.accepted(kProxy, wrong);  // a request still carrying the old ones
    EXPECT_TRUE(kept_.empty());
}

TEST_F(Questions, CancelEndsEveryRequestWaitingAndTheNextChallengeAsksAgain) {
    auto first = challenge(kProxy, std::nullopt);
    auto second = challenge(kProxy, std::nullopt);
    ASSERT_TRUE(questions_.answer(asked_[0].id, "main", std::nullopt));
    EXPECT_EQ(*first, kEnded);
    EXPECT_EQ(*second, kEnded);
    EXPECT_FALSE(questions_.known(kProxy));

    challenge(kProxy, std::nullopt);
    EXPECT_EQ(asked_.size(), 2u);
}

TEST_F(Questions, OnlyTheWindowAskedAnswersTheQuestionOutThere) {
    auto waiting = challenge(kProxy, std::nullopt, "quickask");
    const std::uint64_t id = asked_[0].id;
    const std::pair<std::uint64_t, const char*> refused[] = {{id, "main"}, {id + 1, "quickask"}};
    for (const auto& [question, window] : refused) {
        SCOPED_TRACE(window);
        EXPECT_FALSE(questions_.answer(question, window, credentials("intruso", "x")));
        EXPECT_FALSE(*waiting);
    }
    ASSERT_TRUE(questions_.answer(id, "quickask", std::nullopt));
    EXPECT_FALSE(questions_.answer(id, "quickask", credentials("tarde", "x"))) << "answered already";
    EXPECT_EQ(*waiting, kEnded);
}

TEST_F(Questions, AnotherProxysQuestionWaitsItsTurnInItsOwnWindow) {
    auto first = challenge(kProxy, std::nullopt, "quickask");
    auto other = challenge(kOther, std::nullopt, "main");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(questions_.asked_in("main"));

    ASSERT_TRUE(questions_.answer(asked_[0].id, "quickask", credentials("ana", "a")));
    EXPECT_FALSE(*other) << "another proxy's request takes no one else's answer";
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].proxy, "outro:8080");
    EXPECT_EQ(asked_[1].window, "main");
    ASSERT_TRUE(questions_.answer(asked_[1].id, "main", credentials("bia", "b")));
    EXPECT_EQ(*other, Resumed(credentials("bia", "b")));
}

TEST_F(Questions, KeptCredentialsAreInForceFromTheStartAndThisRunsAnswersOutrankThem) {
    std::map<std::string, ProxyCredentials> stored;
    stored.emplace("proxy.empresa:3128", credentials("ana", "antiga"));
    questions_.remember(stored);
    EXPECT_EQ(questions_.known("https://proxy.empresa:3128/"), credentials("ana", "antiga"));
    EXPECT_FALSE(questions_.known(kOther));

    // The proxy no longer takes them: the question says they were refused.
    challenge(kProxy, credentials("ana", "antiga"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].refused);
    ASSERT_TRUE(questions_.answer(asked_[0].id, "main", credentials("ana", "nova")));
    questions_.remember(stored);
    EXPECT_EQ(questions_.known(kProxy), credentials("ana", "nova"));
}

TEST(SecretText, WipesWhatItLetsGoOf) {
    std::string typed = "s3nha-secreta-mais-longa-que-o-buffer-curto";
    SecretText secret(std::move(typed));
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(secret.text(), "s3nha-secreta-mais-longa-que-o-buffer-curto");

    std::string buffer = "curta";
    const char* bytes = buffer.data();
    SecretText::wipe(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(std::string(bytes, 5), std::string(5, '\0')) << "the bytes themselves are overwritten";

    SecretText moved(std::move(secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(moved.text(), "s3nha-secreta-mais-longa-que-o-buffer-curto");
}

}  // namespace
}  // namespace velunor::app
