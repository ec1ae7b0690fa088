// The real program against answers written to hurt it, kept by the substitute service as if a
// model had given them: Markdown that would nest or multiply without bound, and links that
// would lead the window away from the program or hand a mail program more than a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAnswer = "[data-testid=answer]";
constexpr long kGiB = 1024 * 1024;  // in KiB

struct StoredAnswer {
    std::string title;
    std::string content;
};

const std::string kQuotes = std::string(20000, '>') + " x";
// 1,000 header columns and 1,000 one-cell rows: padded to the header, a million cells.
const std::string kTable = [] {
    std::string table = "|";
    for (int i = 0; i < 1000; ++i) table += "a|";
    table += "\n|";
    for (int i = 0; i < 1000; ++i) table += "-|";
    table += "\n";
    for (int i = 0; i < 1000; ++i) table += "x\n";
    return table;
}();
const std::string kLinks =
    "Veja [a documentação](/index.html), [o logo](/assets/velunor-logo.png) e "
    "[escreva para nós](mailto:suporte@velunor.com.br?subject=Oi&attach=/etc/passwd).";

// A state file for the substitute service whose first sample conversations end in `answers`:
// the service writes its samples once, and the answers replace theirs.
std::string service_state(const std::vector<StoredAnswer>& answers) {
    const std::string path = std::string(std::getenv("HOME")) + "/service-state.json";
    ServiceProcess(VELUNOR_DEVSERVICE, 2000, path).stop();
    Json state = Json::parse(std::ifstream(path));
    Json& conversations = state.at("conversations");
    for (std::size_t i = 0; i < answers.size(); ++i) {
        conversations.at(i)["title"] = answers[i].title;
        for (Json& message : conversations.at(i).at("messages")) {
            if (message.at("role") == "assistant") message["content"] = answers[i].content;
        }
    }
    std::ofstream(path) << state.dump();
    return path;
}

class HostileAnswers : public testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<ServiceProcess>(
            VELUNOR_DEVSERVICE, 2000,
            service_state({{"Citação sem fim", kQuotes}, {"Tabela enorme", kTable}, {"Links", kLinks}}));
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
        sign_in_through_form(driver_, service_->url());
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for("//ul[@aria-label='Conversas']//span[normalize-space()='Links']").empty());
    }

    void open(const std::string& title) {
        driver_.click_element("//ul[@aria-label='Conversas']//button[.//span[normalize-space()='" + title + "']]");
    }

    // The conversation is on screen: the composer, and its answer beginning with `text`.
    bool conversation_shown(const std::string& text, std::size_t answer_length) {
        return driver_.wait_until("document.querySelector('textarea[aria-label=Mensagem]') && "
                                  "document.querySelector('" + std::string(kAnswer) + "')?.textContent.startsWith(" +
                                  Json(text).dump() + ") && document.querySelector('" + kAnswer +
                                  "').textContent.length >= " + std::to_string(answer_length));
    }

    std::unique_ptr<ServiceProcess> service_;
    WebDriver driver_;
};

// ">" × 20,000 froze both windows for 80 s, took the web process to 6.5 GB and left the main
// window blank; the table took 2.3 GB and 30 s. Both now show as text at once.
TEST_F(HostileAnswers, AnswersPastTheRenderersLimitsShowAsTextAndThePageGoesOnAnswering) {
    const pid_t shell = process_of(VELUNOR_BINARY);
    ASSERT_GT(shell, 0);
    for (const StoredAnswer& hostile : {StoredAnswer{"Citação sem fim", kQuotes}, StoredAnswer{"Tabela enorme", kTable}}) {
        SCOPED_TRACE(hostile.title);
        const auto clicked = std::chrono::steady_clock::now();
        open(hostile.title);
        ASSERT_TRUE(conversation_shown(hostile.content.substr(0, 40), hostile.content.size()))
            << "the conversation never showed";
        const Json answered = driver_.invoke("session_status");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
        EXPECT_EQ(answered["ok"], true) << answered;
        EXPECT_FALSE(driver_.present(std::string(kAnswer) + " blockquote, " + kAnswer + " table"));

        const pid_t web = child_named(shell, "WebKitWebProces");
        ASSERT_GT(web, 0);
        const Memory memory = memory_of(web);
        std::cout << hostile.title << ": shown and answering " << took.count() << " ms after the click; web process "
                  << memory.rss_kib / 1024 << " MB resident, " << memory.pss_kib / 1024 << " MB PSS" << std::endl;
        EXPECT_LT(memory.rss_kib, kGiB);
    }
    // The quick-ask page shares the web process: it answers too.
    driver_.switch_to_label("quickask");
    EXPECT_EQ(driver_.invoke("session_status")["ok"], true);
}

// A relative link in an answer, clicked, took the main window to one of the program's own
// files, or reloaded the page and lost the conversation and the draft, with no way back.
TEST_F(HostileAnswers, ARelativeLinkIsTextAndAClickedOneLeavesTheConversationOnScreen) {
    open("Links");
    ASSERT_TRUE(conversation_shown("Veja a documentação, o logo e escreva", 40));
    const std::string start = driver_.current_url();
    EXPECT_EQ(driver_.execute("return [...document.querySelectorAll('" + std::string(kAnswer) +
                              " a')].map((a) => [a.textContent, a.getAttribute('href'), a.title]);"),
              Json::parse(R"([["escreva para nós", "mailto:suporte@velunor.com.br?subject=Oi",
                              "mailto:suporte@velunor.com.br?subject=Oi"]])"));

    // Should a link to the program's own pages ever reach a window, the shell holds it there:
    // only a move within the page is taken.
    driver_.type_into("textarea[aria-label=Mensagem]", "um rascunho");
    for (const char* href : {"/index.html", "/assets/velunor-logo.png", "/", "#mais-abaixo"}) {
        SCOPED_TRACE(href);
        driver_.execute("const a = document.createElement('a'); a.id = 'rel'; a.href = arguments[0];"
                        "a.textContent = 'clique'; document.getElementById('rel')?.remove();"
                        "document.querySelector('" + std::string(kAnswer) + "').append(a);",
                        Json::array({href}));
        driver_.click("#rel");
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(driver_.execute("return document.querySelector('textarea[aria-label=Mensagem]')?.value;"), "um rascunho");
        EXPECT_TRUE(driver_.present(kAnswer));
    }
    EXPECT_EQ(driver_.current_url(), start + "#mais-abaixo");

    // A mail link goes to the mail program with its subject and nothing else.
    driver_.execute("const a = document.createElement('a'); a.id = 'mail';"
                    "a.href = 'mailto:suporte@velunor.com.br?attach=/etc/passwd&subject=Oi&body=x';"
                    "a.textContent = 'mail'; document.querySelector('" + std::string(kAnswer) + "').append(a);");
    driver_.click("#mail");
    driver_.click(std::string(kAnswer) + " a[href^=mailto]");
    const std::string opened_file = std::getenv("VELUNOR_TEST_OPENED");
    std::vector<std::string> opened;
    for (int i = 0; i < 100 && opened.size() < 2; ++i) {
        std::this_thread::sleep_for(100ms);
        opened.clear();
        std::ifstream in(opened_file);
        for (std::string line; std::getline(in, line);) opened.push_back(line);
    }
    std::ranges::sort(opened);
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:suporte@velunor.com.br?subject=Oi",
                                                "mailto:suporte@velunor.com.br?subject=Oi&body=x"}));
}

}  // namespace
}  // namespace velunor::e2e
