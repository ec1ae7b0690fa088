// Chatting in the real program against the substitute service: a streamed answer rendered as
// Markdown with a code block that copies, files dropped from another program (a real XDND drop),
// the extraction consent, a session lost while sending, and a stream the service cuts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "clipboard.h"
#include "desktop.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kAnswer = "[data-testid=answer]";
constexpr const char* kEnter = "\uE007";
// The send button reads "Enviar" again once the answer has ended.
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";

// The temporary stream closes within the statement, so the content is on disk before the path is
// used in a drop. HOME must be set.
std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = std::string(std::getenv("HOME")) + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Each test starts the program anew against its own service. A test reaches the chat through
// open_chat, which signs in first, and then drives it with ask and drop.
class Conversation : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
    }

    void sign_in(const std::string& url) {
        sign_in_through_form(driver_, url);
    }

    // Fills in a sign-in form that is already on screen. Unlike sign_in it takes no service
    // address, since it serves a program that was signed in before.
    void sign_in_again() {
        driver_.type_into("input[type=email]", "demo@velunor.com.br");
        driver_.type_into("input[type=password]", "velunor-demo");
        driver_.click_element("button[type=submit]");
    }

    void open_chat(const std::string& url) {
        sign_in(url);
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for(kComposer).empty());
    }

    void ask(const std::string& question) {
        driver_.type_into(kComposer, question);
        driver_.send_keys(kComposer, kEnter);
    }

    // Drops the files in the middle of the main window.
    void drop(const std::vector<std::string>& paths) {
        // The drop point is in screen pixels, so the window's own position is added to half its
        // size.
        const Json rect = driver_.window_rect();
        ASSERT_TRUE(drop_files(paths, rect["x"].get<int>() + rect["width"].get<int>() / 2,
                               rect["y"].get<int>() + rect["height"].get<int>() / 2));
    }

    std::string page_text(const std::string& expression) { return driver_.execute("return " + expression + ";"); }

    // Declared before driver_, so it is running before the driver exists and is destroyed after
    // it.
    ServiceProcess service_{VELUNOR_DEVSERVICE};
    WebDriver driver_;
};

TEST_F(Conversation, AQuestionStreamsAMarkdownAnswerWhoseCodeBlockIsHighlightedAndCopies) {
    open_chat(service_.url());
    ask("Como faço para ler um arquivo CSV em Python?");

    // Waits for the end of the answer as well as for a code block: a block still streaming could
    // be read below with only part of its code.
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelector('" + kAnswer + " pre')"));
    EXPECT_TRUE(driver_.present(std::string(kAnswer) + " .prose-v h1, " + kAnswer + " .prose-v h2, " + kAnswer +
                                " .prose-v h3"));
    EXPECT_TRUE(driver_.present(std::string(kAnswer) + " .prose-v li"));
    EXPECT_TRUE(driver_.present(std::string(kAnswer) + " pre code.hljs span[class^='hljs-']"))
        << "the code block is not highlighted";

    // textContent drops the highlighting spans, leaving the plain code that the clipboard must
    // match.
    const std::string code = page_text("document.querySelector('" + std::string(kAnswer) + " pre').textContent");
    ASSERT_FALSE(code.empty());
    // The copy button is not inside the pre element, so it is looked up from the parent.
    driver_.execute("document.querySelector('" + std::string(kAnswer) + " pre').parentElement.querySelector('button').click();");
    // The changed label is the sign that the copy was made; reading the clipboard before it could
    // find the old contents.
    EXPECT_TRUE(driver_.wait_until("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Copiado!')"));
    EXPECT_EQ(clipboard_text(), code) << "the clipboard holds the block's plain text";
    screenshot("conversation");
}

TEST_F(Conversation, AFileDroppedFromAnotherProgramBecomesAChipWithItsSizeAndEstimate) {
    open_chat(service_.url());
    // 3000 letters and a line break make 3001 bytes, which the chip shows as 3 KB.
    const std::string path = write_file("notas da reunião.txt", std::string(3000, 'a') + "\n");
    drop({path});

    ASSERT_FALSE(driver_.wait_for("//li[contains(., 'notas da reunião.txt')]").empty()) << "no chip appeared";
    // textContent joins the chip's parts without spaces, so the pattern expects text like "3 KB~R$
    // 0.01–0.02".
    EXPECT_TRUE(driver_.wait_until(
        "[...document.querySelectorAll('li')].some((li) => /3 KB~R\\$ \\d+\\.\\d\\d–\\d+\\.\\d\\d/.test(li.textContent))"))
        << page_text("document.querySelector('ul[aria-label]')?.textContent ?? ''");
    // The hint shown while dragging must be gone after the drop.
    EXPECT_FALSE(driver_.present("//*[normalize-space()='Solte o arquivo pra anexar à conversa']"));
    // The upload created the conversation: its model is now fixed.
    EXPECT_EQ(driver_.execute("return document.querySelector('select[aria-label=Modelo]').disabled;"), true);
}

TEST_F(Conversation, AFileTheModelCannotReadAsksForConsentAndContinuarGetsTheAnswer) {
    open_chat(service_.url());
    // The model has to be chosen before the drop, because the upload creates the conversation and
    // locks this list.
    driver_.click_element("//select[@aria-label='Modelo']/option[@value='cerrado/ipe-70b']");
    drop({write_file("relatorio.pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n")});
    ASSERT_FALSE(driver_.wait_for("//li[contains(., 'relatorio.pdf')]").empty());

    ask("Resuma o anexo");
    // The question does not go straight to an answer here: the dialog comes first, and the test
    // goes on only through its button.
    ASSERT_FALSE(driver_.wait_for("//*[@role='dialog'][.//h2[normalize-space()='Processar anexo com outro modelo?']]").empty());
    EXPECT_TRUE(driver_.present("//*[@role='dialog']//li[contains(., 'relatorio.pdf')]"));
    screenshot("consent-dialog");

    // Matched by its beginning because the label goes on with an estimated price.
    driver_.click_element("//button[starts-with(normalize-space(), 'Continuar (~R$ ')]");
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelector('" + kAnswer + " .prose-v')"));
    EXPECT_FALSE(driver_.present("[role=dialog]"));
    EXPECT_FALSE(driver_.present("[role=alert]"));
    // Exactly one answer: going through the dialog must not leave an extra one behind.
    EXPECT_EQ(driver_.execute("return document.querySelectorAll('" + std::string(kAnswer) + "').length;"), 1);
}

TEST_F(Conversation, ASessionLostWhileSendingReturnsToTheSignInScreenAndTheBannerWaits) {
    open_chat(service_.url());
    // Calls the program's command directly instead of using the page, so the chat stays on screen
    // and the next send is what discovers the loss.
    ASSERT_TRUE(driver_.invoke("logout")["ok"]);  // the session ends behind the page's back
    ask("Oi");
    ASSERT_FALSE(driver_.wait_for("input[type=email]").empty()) << "the sign-in screen did not come back";

    sign_in_again();
    // Both the banner and the unsent question must still be there after signing in again.
    EXPECT_FALSE(driver_.wait_for("[role=alert]").empty());
    EXPECT_FALSE(driver_.wait_for("//li[normalize-space()='Oi']").empty());
}

TEST_F(Conversation, AStreamTheServiceCutsKeepsItsPartialAnswerAndShowsTheBanner) {
    // A service of its own, which this test can stop. The program signs in to this one, and
    // service_ is left unused.
    ServiceProcess slow(VELUNOR_DEVSERVICE, 100);
    open_chat(slow.url());
    ask("Quero um guia completo sobre planejamento #longa");
    const std::string length = "(document.querySelector('" + std::string(kAnswer) + "')?.textContent.length ?? 0)";
    // Makes sure that the stop falls within the stream, with enough text on the page to tell
    // whether it is kept.
    ASSERT_TRUE(driver_.wait_until(length + " > 300", 20));
    slow.stop();

    ASSERT_FALSE(driver_.wait_for("[role=alert]").empty()) << "no banner after the cut";
    // The composer must be usable again: a cut stream has to end the answer just as a finished one
    // does.
    EXPECT_TRUE(driver_.wait_until(kIdle));
    EXPECT_GT(driver_.execute("return " + length + ";").get<int>(), 300) << "the partial answer was lost";
}

}  // namespace
}  // namespace velunor::e2e
