// The real program against answers written to hurt it, kept by the substitute service as if a
// model had given them: Markdown that would nest or multiply without bound, and links that
// would lead the window away from the program or hand a mail program more than a message.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// A state file for the substitute service whose first conversations end in `answers`: the
// service writes its samples once, the answers replace theirs, and copies of the first sample
// hold the answers past them.
std::string service_state(const std::vector<StoredAnswer>& answers) {
    const std::string path = std::string(std::getenv("HOME")) + "/service-state.json";
    ServiceProcess(VELUNOR_DEVSERVICE, 2000, path).stop();
    Json state = Json::parse(std::ifstream(path));
    Json& conversations = state.at("conversations");
    Json& next = state.at("next");
    while (conversations.size() < answers.size()) {
        Json copy = conversations.at(0);
        copy["id"] = next["conversation"].get<std::int64_t>();
        next["conversation"] = copy["id"].get<std::int64_t>() + 1;
        for (Json& message : copy.at("messages")) {
            message["id"] = next["message"].get<std::int64_t>();
            next["message"] = message["id"].get<std::int64_t>() + 1;
        }
        conversations.push_back(copy);
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        conversations.at(i)["title"] = answers[i].title;
        for (Json& message : conversations.at(i).at("messages")) {
            if (message.at("role") == "assistant") message["content"] = answers[i].content;
        }
    }
    std::ofstream(path) << state.dump();
    return path;
}

// Starts the program, signs in to the service at `url` and opens the chat; true once the
// conversation titled `title` is listed.
bool start_in_chat(WebDriver& driver, const std::string& url, const std::string& title) {
    driver.start_program(VELUNOR_BINARY);
    driver.switch_to_label("main");
    sign_in_through_form(driver, url);
    driver.click_element("//nav//button[@aria-label='Chat']");
    return !driver.wait_for("//ul[@aria-label='Conversas']//span[normalize-space()='" + title + "']").empty();
}

class HostileAnswers : public testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<ServiceProcess>(
            VELUNOR_DEVSERVICE, 2000,
            service_state({{"Citação sem fim", kQuotes}, {"Tabela enorme", kTable}, {"Links", kLinks}}));
        ASSERT_TRUE(start_in_chat(driver_, service_->url(), "Links"));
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

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string end_of(std::size_t answer) { return "fim da resposta " + std::to_string(answer); }

// A port on loopback that accepts connections and counts them: where an answer's image points.
class CountingListener {
public:
    CountingListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port to listen on");
        port_ = ntohs(address.sin_port);
    }
    ~CountingListener() { close(fd_); }
    int port() const { return port_; }
    bool knocked() {
        pollfd waiting{fd_, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0;
    }

private:
    int fd_;
    int port_ = 0;
};

// Answers of 40 to 80 KB that a parser or a highlighter takes far more than linear time over,
// the guard stopping some and the renderer's worker, under its budget, the others.
class SlowAnswers : public testing::Test {
protected:
    SlowAnswers() {
        answers_ = {
            {"Nota com listas", "[^a]: " + repeat("- ", 20000) + "x\n\nnota[^a]"},
            {"Nota com citações", "[^a]: " + std::string(40000, '>') + " x\n\nnota[^a]"},
            {"Endereço com pontos", "www.a.com/" + std::string(60000, '.') + "x"},
            {"Endereço com exclamações", "http://a.com/" + std::string(60000, '!')},
            {"Aberturas de HTML", "x " + repeat("a <? ", 12000)},
            {"Comentários abertos", repeat("a <!--\n", 8000)},
            {"Código C++ longo", "```cpp\n" + repeat("aaaa aaaa aaaa\n", 4000) + "```"},
            {"Blocos de C# longos", repeat("```csharp\n" + repeat(std::string(99, 'a') + "\n", 48) + "```\n\n", 14)},
            {"Identificador longo", "```typescript\n" + std::string(60000, 'a') + "\n```"},
            {"Imagem remota", "![imagem](http://127.0.0.1:" + std::to_string(listener_.port()) + "/imagem.png)"},
        };
        // Each ends in a paragraph of its own, rendered or shown as text.
        for (std::size_t i = 0; i < answers_.size(); ++i) answers_[i].content += "\n\n" + end_of(i);
        std::ofstream(answer_file_) << "[ref]: https://velunor.com.br\n\n" +
                                           repeat("Um parágrafo que cita o [site][ref] e segue explicando com calma.\n\n", 1100) +
                                           "fim da resposta longa";
    }

    void SetUp() override {
        service_ = std::make_unique<ServiceProcess>(VELUNOR_DEVSERVICE, 5000, service_state(answers_),
                                                    std::vector<std::string>{"--answer-file", answer_file_});
        ASSERT_TRUE(start_in_chat(driver_, service_->url(), "Imagem remota"));
    }

    // Runs a script round trip through the page every 100 ms until `done` holds or 60 s pass;
    // the longest it took, in milliseconds.
    long longest_round_trip_until(const std::string& done) {
        long longest = 0;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            const auto asked = std::chrono::steady_clock::now();
            const bool finished = driver_.execute("return Boolean(" + done + ");") == true;
            longest = std::max<long>(
                longest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
            if (finished) return longest;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "never came to " << done;
        return longest;
    }

    CountingListener listener_;
    std::string answer_file_ = std::string(std::getenv("HOME")) + "/answer.md";
    std::vector<StoredAnswer> answers_;
    std::unique_ptr<ServiceProcess> service_;
    WebDriver driver_;
};

constexpr const char* kLastAnswer = "[...document.querySelectorAll('[data-testid=answer]')].at(-1)";
constexpr const char* kWindowShown =
    "document.querySelector('textarea[aria-label=Mensagem]') && document.querySelector('nav') && "
    "document.body.innerText.length > 100";

TEST_F(SlowAnswers, EachShowsRenderedOrAsTextWhileThePageKeepsAnsweringAndTheNextAnswerStreams) {
    for (std::size_t i = 0; i < answers_.size(); ++i) {
        const StoredAnswer& answer = answers_[i];
        SCOPED_TRACE(answer.title);
        // The list is longer than the window: the row is brought into view first.
        driver_.execute("[...document.querySelectorAll('ul[aria-label=Conversas] button')]"
                        ".find((b) => b.textContent.includes(arguments[0])).scrollIntoView({block: 'center'});",
                        Json::array({answer.title}));
        driver_.click_element("//ul[@aria-label='Conversas']//button[.//span[normalize-space()='" + answer.title + "']]");
        // Shown (its end on screen and nothing waiting on the renderer) with the window whole.
        const std::string shown = std::string(kWindowShown) + " && " + kLastAnswer + "?.textContent.includes('" +
                                  end_of(i) + "') && !" + kLastAnswer + ".querySelector('[data-answer-pending]')";
        EXPECT_LT(longest_round_trip_until(shown), 1000);
        std::cout << answer.title << ": "
                  << (driver_.execute("return Boolean(" + std::string(kLastAnswer) + ".querySelector('.whitespace-pre-wrap'));") == true
                          ? "shown as text"
                          : "rendered")
                  << std::endl;
    }
    // The answer's image pointed at this machine; the page loads nothing from outside.
    EXPECT_TRUE(driver_.present("[data-testid=answer] img[src^='http://127.0.0.1']"));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(listener_.knocked());

    // An 80 KB answer that refers to a definition at its start renders whole while it streams.
    driver_.type_into("textarea[aria-label=Mensagem]", "Explique com calma");
    driver_.send_keys("textarea[aria-label=Mensagem]", "\uE007");
    const std::string idle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
    EXPECT_LT(longest_round_trip_until(idle + " && " + kLastAnswer + ".textContent.includes('fim da resposta longa') && !" +
                                       kLastAnswer + ".querySelector('[data-answer-pending]')"),
              1000);
    EXPECT_TRUE(driver_.wait_until(std::string(kLastAnswer) + ".querySelectorAll('a[href=\"https://velunor.com.br\"]').length === 1100"));

    std::ofstream(answer_file_) << "Tudo **certo** por aqui.";
    driver_.type_into("textarea[aria-label=Mensagem]", "E agora?");
    driver_.send_keys("textarea[aria-label=Mensagem]", "\uE007");
    EXPECT_TRUE(driver_.wait_until(std::string(kLastAnswer) + ".querySelector('strong')?.textContent === 'certo'"));
}

}  // namespace
}  // namespace velunor::e2e
