// The message field's drafts in the real program: kept per conversation across a change of
// conversation and a stop by SIGTERM with a start again, gone once sent, and kept from another
// account.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "eventually.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kEnter = "\uE007";
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";

std::string drafts_file() {
    std::ifstream file(fs::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER / "drafts.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Drafts : public SignedInTest {
protected:
    void open_chat() {
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for(kComposer).empty());
    }
    std::string field() { return driver_.execute(std::string("return document.querySelector('") + kComposer + "').value;"); }
    bool field_becomes(const std::string& text) { return eventually([&] { return field() == text; }); }
    void open_first_conversation() { driver_.click_element("//li/button[@data-row-open]"); }
    void start_new() { driver_.click_element("//button[contains(., 'Nova conversa')]"); }
    void sign_out_and_in_as(const std::string& email) {
        driver_.click_element("//nav//button[@aria-label='Configurações']");
        driver_.click_element("//button[normalize-space()='Sair da conta']");
        ASSERT_FALSE(driver_.wait_for("input[type=email]").empty());
        driver_.type_into("input[type=email]", email);
        driver_.type_into("input[type=password]", "velunor-demo");
        driver_.click_element("button[type=submit]");
        open_chat();
    }
};

TEST_F(Drafts, StayWithTheirConversationThroughASwitchAndARestartUntilSent) {
    sign_in();
    open_chat();
    driver_.type_into(kComposer, "Qual é a capital do Peru?");
    driver_.send_keys(kComposer, kEnter);
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelector('[data-testid=answer]')", 30));

    driver_.type_into(kComposer, "rascunho da conversa");
    start_new();
    ASSERT_TRUE(field_becomes(""));
    driver_.type_into(kComposer, "rascunho da nova");
    open_first_conversation();
    EXPECT_TRUE(field_becomes("rascunho da conversa"));
    start_new();
    EXPECT_TRUE(field_becomes("rascunho da nova"));

    // Written once the typing pauses; a polite stop then loses nothing.
    ASSERT_TRUE(eventually([] {
        const std::string text = drafts_file();
        return text.find("rascunho da conversa") != std::string::npos && text.find("rascunho da nova") != std::string::npos;
    }));
    driver_.stop_program();
    driver_.start_program(VELUNOR_BINARY);
    driver_.switch_to_label("main");
    open_chat();
    EXPECT_TRUE(field_becomes("rascunho da nova"));
    open_first_conversation();
    ASSERT_TRUE(field_becomes("rascunho da conversa"));

    driver_.send_keys(kComposer, kEnter);
    EXPECT_TRUE(field_becomes(""));
    EXPECT_TRUE(eventually([] { return drafts_file().find("rascunho da conversa") == std::string::npos; }));
    EXPECT_NE(drafts_file().find("rascunho da nova"), std::string::npos);

    // Another account on the same computer never sees the first one's draft, nor the first its
    // own; each has its own back when it signs in again.
    sign_out_and_in_as("outra@velunor.com.br");
    EXPECT_FALSE(eventually([&] { return field() != ""; }, std::chrono::milliseconds(1500)));
    driver_.type_into(kComposer, "rascunho da outra");
    ASSERT_TRUE(eventually([] { return drafts_file().find("rascunho da outra") != std::string::npos; }));
    sign_out_and_in_as("demo@velunor.com.br");
    EXPECT_TRUE(field_becomes("rascunho da nova"));
    sign_out_and_in_as("outra@velunor.com.br");
    EXPECT_TRUE(field_becomes("rascunho da outra"));
}

}  // namespace
}  // namespace velunor::e2e
