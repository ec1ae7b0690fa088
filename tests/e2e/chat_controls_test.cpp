// What the person does to a conversation beyond sending, in the real program against the
// substitute service: stopping an answer midway, retrying a send after the service came back,
// watching a large upload's progress and removing it midway, and searching the list by title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "desktop.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

// These strings are spliced into scripts as well as used as selectors, inside single-quoted
// JavaScript literals, so a single quote in them would break those scripts.
constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kAnswer = "[data-testid=answer]";
// WebDriver reserves private-use code points for keys that print nothing; this one is Enter.
constexpr const char* kEnter = "\uE007";
// True while some button reads exactly "Enviar". That can hold before an answer has begun too, so
// the waits below pair it with a count of answers.
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
// Gives an empty string instead of null when there is no progress bar, because text() can only
// take a string from the page.
constexpr const char* kProgress = "document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow') ?? ''";

// HOME must be set: a std::string cannot be built from a null pointer.
std::string home_file(const std::string& name) { return std::string(std::getenv("HOME")) + "/" + name; }

std::string write_file(const std::string& name, std::size_t size) {
    const std::string path = home_file(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is handed out.
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    return path;
}

// Connections of this machine to the port that are established with bytes still waiting in
// their send queue: an upload the service reads more slowly than it comes.
int stalled_sends_to(const std::string& url) {
    // Takes what follows the last colon, so the URL must name its port: one ending in ":8080"
    // gives 8080.
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    char wanted[16];
    // The kernel's table writes ports as four upper-case hexadecimal digits, so 8080 is looked for
    // as ":1F90".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        // A connection within this machine has a row for each end. Only the client's row has the
        // service's port as its remote one, so the service's own sockets are not counted.
        const bool to_service = remote.size() > 5 && remote.substr(remote.size() - 5) == wanted;
        // The column reads send:receive in hexadecimal; "00000A00:00000000" gives 2560 bytes
        // waiting to go out.
        const unsigned long send_queue = std::stoul(queues.substr(0, queues.find(':')), nullptr, 16);
        // State 01 is ESTABLISHED.
        if (to_service && state == "01" && send_queue > 0) ++count;
    }
    return count;
}

// Each test gets a freshly started program and creates its own service, because the tests need
// different service settings. The usual order is service, open_chat, then ask or drop.
class ChatControls : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
    }

    // A failed ASSERT in this helper leaves only the helper: the test is marked as failed, but its
    // body runs on.
    void open_chat(const std::string& url) {
        sign_in_through_form(driver_, url);
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for(kComposer).empty());
    }

    void ask(const std::string& question) {
        driver_.type_into(kComposer, question);
        driver_.send_keys(kComposer, kEnter);
    }

    // Aims at the middle of the window in screen pixels: with x 100 and width 800 the pointer goes
    // to 500.
    void drop(const std::string& path) {
        const Json rect = driver_.window_rect();
        ASSERT_TRUE(drop_files({path}, rect["x"].get<int>() + rect["width"].get<int>() / 2,
                               rect["y"].get<int>() + rect["height"].get<int>() / 2));
    }

    int count(const std::string& expression) { return driver_.execute("return " + expression + ";").get<int>(); }
    std::string text(const std::string& expression) {
        return driver_.execute("return " + expression + ";").get<std::string>();
    }

    // Outlives the service, which is a local of the test body and so is destroyed first.
    WebDriver driver_;
};

// Looks at the first answer only and is 0 until there is one, so later answers do not change it.
const std::string kAnswerLength =
    "(document.querySelectorAll('" + std::string(kAnswer) + "')[0]?.textContent.length ?? 0)";

TEST_F(ChatControls, AnAnswerStoppedMidwayKeepsItsTextAndTheNextMessageStreams) {
    ServiceProcess service(VELUNOR_DEVSERVICE, 100);
    open_chat(service.url());
    ask("Quero um guia completo sobre planejamento #longa");
    ASSERT_TRUE(driver_.wait_until(kAnswerLength + " > 400", 30));
    ASSERT_TRUE(driver_.present("//button[@aria-label='Parar']")) << "no stop button while the answer streams";
    screenshot("stop-button");

    driver_.click_element("//button[@aria-label='Parar']");
    ASSERT_FALSE(driver_.wait_for("//*[normalize-space()='(resposta interrompida)']").empty());
    // The ended answer renders once more as a whole, which may change its text by a line break;
    // what must not change after that is what it says.
    ASSERT_TRUE(driver_.wait_until("!document.querySelector('" + std::string(kAnswer) + " [data-answer-pending]')"));
    const int kept = count(kAnswerLength);
    EXPECT_GT(kept, 400) << "the partial answer was lost";
    // Text still arriving would need time to show; comparing at once would pass even if the stream
    // had not stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(count(kAnswerLength), kept) << "the answer went on growing";
    EXPECT_FALSE(driver_.present("[role=alert]"));

    // The service saw the client leave: it logs the call as a proxy would, 499.
    Json usage;
    // The log entry may come after the page has already settled, so this polls for about five
    // seconds. The check after the loop fails with the last reply printed.
    for (int i = 0; i < 50; ++i) {
        usage = driver_.invoke("api_get", {{"path", "/me/usage?limit=1"}});
        if (usage["ok"] == true && usage["value"]["items"][0]["upstream_status"] == 499) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(usage["value"]["items"][0]["upstream_status"], 499) << usage;

    ask("Obrigado!");
    EXPECT_TRUE(driver_.wait_until("document.querySelectorAll('" + std::string(kAnswer) +
                                       "')[1]?.textContent.includes('Copiar resposta')",
                                   30))
        << "the next answer did not finish";
    // Counted over both answers: if the second one also carried an italic paragraph, this would be
    // 2.
    EXPECT_EQ(count("document.querySelectorAll('" + std::string(kAnswer) + " p.italic').length"), 1);
}

TEST_F(ChatControls, ASendRetriedAfterTheServiceCameBackIsAnsweredAndShownOnce) {
    const std::string state = home_file("servico.json");
    ServiceProcess service(VELUNOR_DEVSERVICE, 2000, state);
    open_chat(service.url());
    ask("Primeira pergunta");
    // The first exchange has to be over before the service stops, or the stop would cut that
    // answer instead of making the second send fail.
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelectorAll('" + kAnswer + " .prose-v').length === 1"));

    service.stop();
    ask("Segunda pergunta");
    ASSERT_FALSE(driver_.wait_for("//*[@role='alert']//button[normalize-space()='Tentar de novo']").empty())
        << "no retry offered for a connection failure";
    // The service must be back before the click, or the retry would meet the same connection
    // failure.
    service.restart();
    driver_.click_element("//*[@role='alert']//button[normalize-space()='Tentar de novo']");

    // The count must be exactly 2; a question answered twice would make it 3 and the wait would
    // run out.
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelectorAll('" + kAnswer + " .prose-v').length === 2", 20));
    EXPECT_FALSE(driver_.present("[role=alert]"));
    EXPECT_EQ(count("[...document.querySelectorAll('li')].filter((li) => li.textContent === 'Segunda pergunta').length"), 1);
    const Json stored = driver_.invoke("api_get", {{"path", "/app/conversations"}});
    ASSERT_TRUE(stored["ok"]) << stored;
    const Json detail = driver_.invoke("api_get", {{"path", "/app/conversations/" + std::to_string(stored["value"]["items"][0]["id"].get<long>())}});
    int asked = 0;
    // The page could hide a duplicate, so the stored messages are counted too: 2 here would mean
    // that the failed send and its retry were both kept.
    for (const Json& message : detail["value"]["messages"]) asked += message["content"] == "Segunda pergunta" ? 1 : 0;
    EXPECT_EQ(asked, 1) << "the service received the message twice";
}

TEST_F(ChatControls, ALargeUploadShowsItsProgressOnItsChipUntilItIsAttached) {
    ServiceProcess service(VELUNOR_DEVSERVICE, 2000, {}, {"--upload-rate", "4"});
    open_chat(service.url());
    drop(write_file("video da reunião.mp4", 20'000'000));

    // A set, so a percentage read several times in a row counts once.
    std::set<int> seen;
    // Ends as soon as the chip shows a size in MB, or after 200 rounds, which take at least 20
    // seconds.
    for (int i = 0; i < 200 && !driver_.present("//li[contains(., 'video da reunião.mp4')][contains(., 'MB')]"); ++i) {
        if (const std::string value = text(kProgress); !value.empty()) {
            if (seen.empty()) screenshot("upload-progress");
            seen.insert(std::stoi(value));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // 20,000,000 bytes divided by 1,048,576 is 19.07, shown as 19.1 MB.
    ASSERT_TRUE(driver_.wait_until("[...document.querySelectorAll('li')].some((li) => /video da reunião\\.mp4.*19\\.1 MB/.test(li.textContent))", 20))
        << "the upload never became an attachment";
    int between = 0;
    // 0 and 100 prove no progress: readings of 0, 25, 50, 75 and 100 count as 3, just enough.
    for (int value : seen) between += value > 0 && value < 100 ? 1 : 0;
    EXPECT_GE(between, 3) << "too few intermediate percentages: " << testing::PrintToString(seen);
    EXPECT_FALSE(driver_.present("[role=progressbar]"));
}

TEST_F(ChatControls, RemovingAChipWhileItUploadsEndsItsTransfer) {
    ServiceProcess service(VELUNOR_DEVSERVICE, 2000, {}, {"--upload-rate", "1"});
    open_chat(service.url());
    drop(write_file("grande.bin", 20'000'000));
    ASSERT_TRUE(driver_.wait_until(std::string(kProgress) + " !== ''", 20));
    // Makes the later check for zero meaningful: without bytes waiting now, it would pass with
    // nothing having been ended.
    ASSERT_GE(stalled_sends_to(service.url()), 1) << "the upload is not under way";

    driver_.click_element("//li[contains(., 'grande.bin')]//button[@aria-label='Remover anexo']");
    // Checked without waiting: the chip has to go with the click, not when the transfer ends.
    EXPECT_FALSE(driver_.present("//li[contains(., 'grande.bin')]"));
    bool ended = false;
    // Closing the connection may take a moment, so it gets about five seconds.
    for (int i = 0; i < 50 && !ended; ++i) {
        ended = stalled_sends_to(service.url()) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ended) << "the upload's connection is still sending";
    EXPECT_FALSE(driver_.present("[role=alert]"));
    // Leaves time for a late upload result to put the chip back.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(driver_.present("//li[contains(., 'grande.bin')]")) << "the file came back as an attachment";
}

TEST_F(ChatControls, TheSearchFindsATitleWithAccentsFromAQueryWithout) {
    ServiceProcess service(VELUNOR_DEVSERVICE);
    open_chat(service.url());
    const std::string rows = "document.querySelectorAll('ul[aria-label=Conversas] li').length";
    ASSERT_TRUE(driver_.wait_until(rows + " === 3")) << "the sample conversations are not listed";

    driver_.type_into("input[aria-label='Buscar conversas']", "orcamento");
    // The typed query has a plain c where the title has ç, so a row is left only if the search
    // ignores such marks.
    ASSERT_TRUE(driver_.wait_until(rows + " === 1"));
    EXPECT_TRUE(driver_.present("//ul[@aria-label='Conversas']//li[contains(., 'orçamento')]"));
    screenshot("conversation-search");

    driver_.send_keys("input[aria-label='Buscar conversas']", "\uE00C");  // Escape
    // All three rows coming back shows that the filter was dropped, so the next query starts from
    // the full list.
    EXPECT_TRUE(driver_.wait_until(rows + " === 3"));
    driver_.type_into("input[aria-label='Buscar conversas']", "xyz");
    EXPECT_FALSE(driver_.wait_for("//li[normalize-space()='Nenhuma conversa encontrada.']").empty());
}

}  // namespace
}  // namespace velunor::e2e
