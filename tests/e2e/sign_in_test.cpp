// The signed-in journey on the real program against the substitute service: sign in through the
// advanced address field, see the rail and the conversation list, sign out again. Also the
// bridge under load: several streams and requests from one page at once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "signed_in.h"

namespace velunor::e2e {
namespace {

using SignedIn = SignedInTest;

// Lookups by XPath match a button's whole accessible name or trimmed text, so a longer label that
// merely contains the wanted one does not count.
TEST_F(SignedIn, SignInShowsTheRailAndTheConversationListAndSignOutReturns) {
    // Waiting here shows that the program starts without a session, and keeps sign_in() from
    // looking for a form that is not there yet.
    ASSERT_FALSE(driver_.wait_for("input[type=email]").empty()) << "the sign-in screen did not appear";
    sign_in();

    for (const char* item : {"Início", "Chat", "Uso", "Chaves", "Governança", "Configurações"}) {
        EXPECT_FALSE(driver_.wait_for(std::string("//nav//button[@aria-label='") + item + "']").empty())
            << item;
    }
    driver_.click_element("//button[@aria-label='Chat']");
    EXPECT_FALSE(driver_.wait_for("//button[normalize-space()='+ Nova conversa']").empty());
    // The footer names the signed-in user and the month's spending.
    EXPECT_FALSE(driver_.wait_for("//*[normalize-space()='Marina Azevedo']").empty());
    EXPECT_FALSE(driver_.wait_for("//*[normalize-space()='Gasto do mês']").empty());

    // The whole value is compared, so an extra field fails too; the base shows that the address
    // typed into the form reached the shell.
    const Json status = driver_.invoke("session_status");
    EXPECT_EQ(status["value"], Json({{"base", service_.url()}, {"has_session", true}}));

    driver_.click_element("//nav//button[@aria-label='Configurações']");
    driver_.click_element("//button[normalize-space()='Sair da conta']");
    // The form has to be back before the status is read, or the answer could predate the end of
    // the sign-out.
    EXPECT_FALSE(driver_.wait_for("input[type=email]").empty());
    EXPECT_EQ(driver_.invoke("session_status")["value"]["has_session"], false);
}

TEST_F(SignedIn, StreamsAndRequestsAtOnceEachKeepTheirOwnEventsInOrder) {
    // This test signs in over the bridge instead of the form; the address comes first so that the
    // login goes to this test's own service.
    ASSERT_TRUE(driver_.invoke("set_base", {{"base", service_.url()}})["ok"]);
    ASSERT_TRUE(driver_.invoke("login", {{"email", "demo@velunor.com.br"}, {"password", "velunor-demo"}})["ok"]);
    // Each stream() joins the tokens from its own channel in arrival order and compares them with
    // the answer the service stored: "ab" and "cd" arriving swapped give "cdab", and a token from
    // another stream also breaks the match. If creating a conversation without a model is refused,
    // the catch yields null and the first listed model is used. The flag `finished` is set once
    // chat_stream resolves, so an event delivered during the following request sets afterEnd.
    const Json result = driver_.execute_async(R"(
        const done = arguments[arguments.length - 1];
        const R = window.__VELUNOR__;
        async function stream(question) {
            const conversation = await R.invoke('api_post', {path: '/app/conversations', body: {model: null, title: null}})
                .catch(() => null) ?? await R.invoke('api_get', {path: '/v1/models'}).then((m) =>
                    R.invoke('api_post', {path: '/app/conversations', body: {model: m.data[0].id, title: null}}));
            let text = '';
            let afterEnd = false;
            let finished = false;
            const channel = new R.Channel((event) => {
                if (finished) afterEnd = true;
                if (event.type === 'token') text += event.text;
            });
            await R.invoke('chat_stream', {conversationId: conversation.id, content: question,
                                           attachmentIds: null, consentAutoRoute: false, onEvent: channel});
            finished = true;
            const detail = await R.invoke('api_get', {path: '/app/conversations/' + conversation.id});
            const stored = detail.messages[detail.messages.length - 1].content;
            return {same: stored === text, length: text.length, afterEnd};
        }
        Promise.all([stream('Explique closures em JavaScript'), stream('Como funciona o TCP?'),
                     stream('Receita de pão de queijo'), R.invoke('api_get', {path: '/me/policy'}),
                     R.invoke('api_get', {path: '/auth/me'})])
            .then((all) => done({ok: true, all}), (error) => done({ok: false, error}));)");
    // One rejected call among the five rejects the whole Promise.all, and its error is printed
    // here.
    ASSERT_TRUE(result["ok"]) << result;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(result["all"][i]["same"]) << result["all"][i];
        // Without a minimum length, two empty texts would pass as the same.
        EXPECT_GT(result["all"][i]["length"], 100);
        EXPECT_FALSE(result["all"][i]["afterEnd"]);
    }
    // Promise.all keeps the order of its list, not of completion: 0 to 2 are the streams, 3 the
    // policy, 4 the account.
    EXPECT_EQ(result["all"][4]["email"], "demo@velunor.com.br");
}

}  // namespace
}  // namespace velunor::e2e
