// The account views on the real program against the substitute service: each shows the
// service's own figures; a key is created, copied to the desktop's clipboard as a secret, given
// a weekly cap and revoked; the governance rules are saved and read back after leaving the view.
#include <gtest/gtest.h>

#include <string>

#include "clipboard.h"
#include "signed_in.h"

namespace velunor::e2e {
namespace {

class AccountViews : public SignedInTest {
protected:
    // A fatal failure in here makes GoogleTest skip the test's body, so the tests can take the
    // signed-in home view for granted.
    void SetUp() override {
        SignedInTest::SetUp();
        sign_in();
        ASSERT_FALSE(driver_.wait_for("//h1[normalize-space()='Olá, Marina.']").empty()) << "no home view";
    }

    // The label is placed in a quoted XPath string, so it must not contain an apostrophe. It has
    // to equal the button's aria-label in full.
    void open_view(const std::string& label) { driver_.click_element("//nav//button[@aria-label='" + label + "']"); }

    // The service's answer to a GET, asked through the program's own bridge.
    Json service_get(const std::string& path) {
        // A failed call is recorded without ending the test, because a function that returns a
        // value cannot use ASSERT.
        const Json answer = driver_.invoke("api_get", {{"path", path}});
        EXPECT_TRUE(answer["ok"]) << answer;
        return answer["value"];
    }

    // Waits until some element's whole text contains `text`.
    bool shows(const std::string& text) {
        // An element's text includes that of its descendants, so a phrase split over several
        // elements is found, and so are all the elements around it. This tells that the text is on
        // the page, not where.
        return !driver_.wait_for("//*[contains(normalize-space(), '" + text + "')]").empty();
    }
};

TEST_F(AccountViews, EachViewShowsTheServicesFigures) {
    // The expected figures are asked from the service at run time, so the test does not depend on
    // the exact size of the demo history.
    const Json summary = service_get("/me/usage/summary?days=30");
    const int requests = summary["totals"]["requests"];
    ASSERT_GT(requests, 0);
    // From a thousand on, the view could write a thousands separator that to_string does not.
    ASSERT_LT(requests, 1000) << "the demo history is expected to stay below a thousand calls";
    ASSERT_FALSE(driver_.wait_for("//ul[@aria-label='Uso por modelo']/li").empty()) << "the figures never came";
    EXPECT_EQ(driver_.text_of("//section[@aria-label='Requisições (30d)']/div/div[1]"), std::to_string(requests));
    const std::string spend = driver_.text_of("//section[@aria-label='Gasto do mês']");
    EXPECT_NE(spend.find("R$"), std::string::npos) << spend;
    EXPECT_NE(spend.find("teto US$ 20.00"), std::string::npos) << spend;
    EXPECT_TRUE(shows(summary["by_model"][0]["model"].get<std::string>()));

    open_view("Uso");
    // One entry is enough to ask for, since `total` counts all the events and not those returned.
    const int total = service_get("/me/usage?limit=1&offset=0")["total"];
    // Rounds up to whole pages of 50: 120 events give 169 / 50 = 3 pages, and 100 give 149 / 50 =
    // 2.
    const int pages = (total + 49) / 50;
    ASSERT_GT(pages, 1);
    EXPECT_TRUE(shows(std::to_string(total) + " eventos · página 1/" + std::to_string(pages)));
    // A fiftieth row shows that the first page is full, as it must be when there is a second.
    EXPECT_FALSE(driver_.wait_for("//table/tbody/tr[50]").empty());
    driver_.click_element("//button[normalize-space()='Próxima']");
    EXPECT_TRUE(shows("página 2/" + std::to_string(pages)));

    open_view("Chaves");
    const Json keys = service_get("/me/api_keys");
    ASSERT_FALSE(keys.empty());
    for (const Json& key : keys) {
        SCOPED_TRACE(key.dump());
        // The table shows a key as its prefix followed by three dots, so the prefix picks out the
        // row.
        const std::string row = "//tr[td[normalize-space()='" + key["key_prefix"].get<std::string>() + "...']]";
        EXPECT_FALSE(driver_.wait_for(row).empty());
        EXPECT_TRUE(driver_.present(row + "//span[normalize-space()='" +
                                    (key["is_active"].get<bool>() ? "ativa" : "revogada") + "']"));
    }

    open_view("Governança");
    EXPECT_FALSE(driver_.wait_for("//button[normalize-space()='Salvar regras']").empty());
    EXPECT_TRUE(shows("câmbio: US$ 1 = R$ 5,40"));
}

TEST_F(AccountViews, AKeyIsCreatedCopiedCappedAndRevoked) {
    open_view("Chaves");
    driver_.type_into("input[aria-label='Rótulo da chave']", "teste ponta a ponta");
    driver_.click_element("//button[normalize-space()='Gerar chave']");
    // The full key is kept from here for the comparisons below: the clipboard must hold all of it,
    // the service's list gives its prefix.
    const std::string key = driver_.text_of("[data-testid=new-key]");
    ASSERT_TRUE(key.starts_with("vlr-")) << key;

    driver_.click_element("//button[normalize-space()='Copiar']");
    // The button's new label is awaited first, so the clipboard is not read before the copy has
    // been made.
    EXPECT_FALSE(driver_.wait_for("//button[normalize-space()='Copiado!']").empty());
    EXPECT_EQ(clipboard_text(), key);
    // A key is a secret: clipboard histories are told to leave it out.
    EXPECT_EQ(clipboard_data("x-kde-passwordManagerHint"), "secret");

    const std::string row = "//tr[td[normalize-space()='teste ponta a ponta']]";
    driver_.click_element(row + "//button[@title='Definir teto semanal do funcionário']");
    driver_.type_into("input[aria-label='Teto semanal em dólares']", "12.5");
    driver_.click_element("button[aria-label='Salvar teto']");
    // The cap typed as 12.5 is shown with two decimals, while the service's answer below is
    // compared as a number.
    EXPECT_FALSE(driver_.wait_for(row + "//button[normalize-space()='US$ 12.50']").empty());

    driver_.click_element(row + "//button[normalize-space()='revogar']");
    // Waiting for the row to change keeps the question to the service from overtaking the
    // revocation.
    EXPECT_FALSE(driver_.wait_for(row + "//span[normalize-space()='revogada']").empty());

    // Stays null when no key carries the label, which the is_object() check then catches. Were
    // there several, the last would be taken.
    Json created;
    for (const Json& k : service_get("/me/api_keys"))
        if (k["label"] == "teste ponta a ponta") created = k;
    ASSERT_TRUE(created.is_object());
    EXPECT_TRUE(key.starts_with(created["key_prefix"].get<std::string>()));
    EXPECT_EQ(created["weekly_spend_cap_usd"], 12.5);
    EXPECT_EQ(created["is_active"], false);
}

TEST_F(AccountViews, GovernanceRulesAreSavedAndReadBackAfterLeaving) {
    open_view("Governança");
    // The label tells the state: finding it as "desligadas" shows that the rules start switched
    // off, and "ativas" is expected after the return.
    driver_.click_element("//label[normalize-space()='Regras de modelo desligadas']");
    driver_.click_element("//select/option[@value='denylist']");
    driver_.click_element("//div[@role='group'][.//span[normalize-space()='Provedores bloqueados']]//button");
    driver_.click_element("//label[normalize-space()='cerrado']/input");
    driver_.click_element("[data-testid=multiselect-backdrop]");
    // Reais at the service's rate of 5.40: R$ 540 is a cap of US$ 100.
    driver_.type_into("input[type=number]", "540");
    EXPECT_TRUE(shows("≈ US$ 100.00 — a trava roda em dólar"));
    driver_.click_element("//button[normalize-space()='Salvar regras']");
    // The view is left only after the save is confirmed, so what is read back later comes from a
    // finished save.
    EXPECT_FALSE(driver_.wait_for("//*[@role='status'][normalize-space()='Salvo.']").empty());

    open_view("Início");
    // Seeing the home view proves that the governance view was really left before it is opened
    // again.
    EXPECT_FALSE(driver_.wait_for("//h1[normalize-space()='Olá, Marina.']").empty());
    open_view("Governança");
    EXPECT_FALSE(driver_.wait_for("//label[normalize-space()='Regras de modelo ativas']").empty());
    // The current choice is a property of the element and not part of its markup, so a script
    // reads it; an XPath could not.
    EXPECT_EQ(driver_.execute("return document.querySelector('select').value"), "denylist");
    EXPECT_TRUE(driver_.present("//button[@aria-label='Remover cerrado']"));
    EXPECT_EQ(driver_.execute("return document.querySelector('input[type=number]').value"), "540");

    const Json policy = service_get("/me/policy")["policy"];
    EXPECT_EQ(policy["enabled"], true);
    EXPECT_EQ(policy["mode"], "denylist");
    EXPECT_EQ(policy["denied_providers"], Json::array({"cerrado"}));
    // The field holds reais and the policy dollars: 540 / 5.40 = 100. The JSON library compares
    // numbers by value, so a stored integer 100 would match as well.
    EXPECT_EQ(policy["monthly_spend_cap_usd"], 100.0);
}

}  // namespace
}  // namespace velunor::e2e
