// The notification of an ended answer on a desktop whose notification service is
// org.freedesktop.Notifications: sent only while the window is out of the user's sight, naming
// the conversation by its title, and opening that conversation in the main window.
#include <gtest/gtest.h>

#include <string>

#include "close_request.h"
#include "eventually.h"
#include "notification_stand_in.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kEnter = "\uE007";
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
constexpr const char* kSelectedTitle = "document.querySelector('button[aria-current=true] span')?.textContent ?? ''";
constexpr const char* kQuestion = "Como faço para ler um arquivo CSV em Python?";

class AnswerNotice : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
        sign_in_through_form(driver_, service_.url());
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for(kComposer).empty());
    }

    // Asks, and hides the main window as its close button does while the answer streams.
    void ask_and_look_away() {
        ask();
        ASSERT_TRUE(request_close("Velunor"));
        ASSERT_TRUE(eventually([&] { return driver_.execute("return document.visibilityState") == "hidden"; }));
    }

    void ask() {
        driver_.type_into(kComposer, kQuestion);
        driver_.send_keys(kComposer, kEnter);
    }

    bool answered() { return driver_.wait_until(std::string(kIdle) + " && document.querySelector('[data-testid=answer]')", 30); }

    std::string text(const std::string& expression) { return driver_.execute("return " + expression + ";"); }

    NotificationStandIn notices_;  // on the bus before the program starts
    ServiceProcess service_{VELUNOR_DEVSERVICE, 200};  // an answer streams for a few seconds
    WebDriver driver_;
};

TEST_F(AnswerNotice, AnAnswerEndedOutOfSightIsNoticedByTitleAndItsActionOpensTheConversation) {
    ask_and_look_away();
    ASSERT_TRUE(notices_.wait_for(1));
    ASSERT_TRUE(answered());
    // The list takes the new conversation a moment after its answer has ended.
    ASSERT_TRUE(eventually([&] { return !text(kSelectedTitle).empty(); }));
    const std::string title = text(kSelectedTitle);

    const ShownNotification notice = notices_.shown().at(0);
    EXPECT_EQ(notice.summary, "Resposta pronta");
    EXPECT_EQ(notice.body, title) << "the title as the list shows it, and nothing of the answer";
    EXPECT_NE(std::ranges::find(notice.actions, "default"), notice.actions.end());

    // Somewhere else meanwhile; the notification's action brings the conversation back.
    driver_.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Nova conversa')).click()");
    ASSERT_TRUE(eventually([&] { return text(kSelectedTitle).empty(); }));
    notices_.invoke(notice.id);
    EXPECT_TRUE(eventually([&] { return driver_.execute("return document.visibilityState") == "visible"; }));
    EXPECT_TRUE(eventually([&] { return text(kSelectedTitle) == title; }));
    EXPECT_TRUE(driver_.present("[data-testid=answer]"));
    EXPECT_EQ(notices_.shown().size(), 1u) << "one notification per answer";
}

TEST_F(AnswerNotice, NoneWhileTheWindowIsFocusedOrTheSettingIsOff) {
    ASSERT_TRUE(eventually([&] { return driver_.execute("return document.hasFocus()") == true; }));
    ask();
    ASSERT_TRUE(answered());
    EXPECT_FALSE(notices_.wait_for(1, std::chrono::seconds(2))) << notices_.shown().at(0).summary;

    ASSERT_EQ(driver_.invoke("set_answer_notices", {{"enabled", false}})["ok"], true);
    ask_and_look_away();
    ASSERT_TRUE(answered());
    EXPECT_FALSE(notices_.wait_for(1, std::chrono::seconds(2))) << notices_.shown().at(0).summary;

    // Switched on again, the same hidden window gets its notification.
    ASSERT_EQ(driver_.invoke("set_answer_notices", {{"enabled", true}})["ok"], true);
    driver_.execute(std::string("const f = document.querySelector('") + kComposer + "');"
                    "f.focus(); document.execCommand('insertText', false, 'E em Rust?');"
                    "f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
    EXPECT_TRUE(notices_.wait_for(1));
}

}  // namespace
}  // namespace velunor::e2e
