// The real program through the faults a desktop meets over days: the service dying in the
// middle of an answer and coming back, a service address that takes no connection, the keyring
// ending under a signed-in session, a full disk under the data folder, and the web process
// killed in the middle of an answer. Each time the program lives on and loses nothing it had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "eventually.h"
#include "processes.h"
#include "signed_in.h"
#include "web_process.h"
#include "service_process.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kEnter = "\uE007";
// The send button reads "Enviar" again once the answer has ended.
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
constexpr const char* kAnswers = "[...document.querySelectorAll('[data-testid=answer]')].map((a) => a.textContent)";

std::string program() { return VELUNOR_BINARY; }
fs::path home() { return std::getenv("HOME"); }
fs::path data_dir() { return fs::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// What the user does, through the page.
class User {
public:
    explicit User(WebDriver& driver) : driver_(driver) {}

    void sign_in(const std::string& url) {
        sign_in_through_form(driver_, url);
    }

    void open_chat() {
        driver_.click_element("//nav//button[@aria-label='Chat']");
        if (driver_.wait_for(kComposer).empty()) throw std::runtime_error("no composer");
    }

    void ask(const std::string& question) {
        driver_.type_into(kComposer, question);
        driver_.send_keys(kComposer, kEnter);
    }

    std::vector<std::string> answers() { return driver_.execute(std::string("return ") + kAnswers + ";"); }

    // The length of answer `index` as the page shows it, once at least that many exist.
    std::string answer_length(int index) {
        return "((" + std::string(kAnswers) + ")[" + std::to_string(index) + "] ?? '').length";
    }

private:
    WebDriver& driver_;
};

// The program's standard error, kept apart so a test can read it.
fs::path program_log() { return home() / "program.log"; }

class Faults : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(program());
        driver_.switch_to_label("main");
    }
    void TearDown() override {
        if (HasFailure()) std::printf("program's standard error:\n%s\n", read_file(program_log()).c_str());
    }

    WebDriver driver_{"", program_log()};
    User user_{driver_};
};

// The service crashed in the middle of an answer: the part already shown stays with the banner,
// and once the service is back the next question is answered by the same running program.
TEST_F(Faults, AServiceKilledMidAnswerKeepsThePartialAnswerAndTheNextSendWorksOnceItIsBack) {
    const std::string state = home() / "service-state.json";
    ServiceProcess service(VELUNOR_DEVSERVICE, 100, state);
    user_.sign_in(service.url());
    user_.open_chat();
    user_.ask("Quero um guia completo sobre planejamento #longa");
    ASSERT_TRUE(driver_.wait_until(user_.answer_length(0) + " > 300", 30));
    service.kill();

    ASSERT_FALSE(driver_.wait_for("[role=alert]").empty()) << "no banner after the service died";
    // The ended answer renders once more as a whole, which may change its text by a line break.
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && !document.querySelector('[data-answer-pending]')"));
    const std::size_t partial = user_.answers().at(0).size();
    EXPECT_GT(partial, 300u) << "the partial answer was lost";

    service.restart();
    user_.ask("E um resumo curto?");
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && " + user_.answer_length(1) + " > 50", 30))
        << driver_.execute("return document.body.innerText;");
    EXPECT_FALSE(driver_.present("[role=alert]"));
    EXPECT_EQ(user_.answers().at(0).size(), partial);
}

// A loopback port that takes no connection: the socket listens with its queue full and never
// accepts, so the kernel drops every new connection attempt, as a filtered address does.
class BlackHole {
public:
    BlackHole() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("black hole: no socket");
        }
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~BlackHole() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A program that was signed in starts while its service's address takes no connection: the
// sign-in screen comes, and signing in there ends with the connection failure, each within a
// bounded time instead of a window that waits for the system to give up.
TEST(FaultsAtStart, AnUnreachableServiceGivesTheSignInScreenAndItsConnectionFailure) {
    BlackHole unreachable;
    fs::create_directories(data_dir());
    // A session left from the last run; its cookie is taken from the file at the start.
    std::ofstream(data_dir() / "session.json") << R"({"base": ")" << unreachable.url() << R"(", "cookie": "s=1"})";

    WebDriver driver;
    driver.start_program(program());
    driver.switch_to_label("main");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.wait_until("document.querySelector('input[type=email]')", 60))
        << "still " << driver.execute("return document.body.innerText;");
    const auto signed_out_after = std::chrono::steady_clock::now() - started;

    driver.type_into("input[type=email]", "demo@velunor.com.br");
    driver.type_into("input[type=password]", "velunor-demo");
    driver.click_element("button[type=submit]");
    ASSERT_TRUE(driver.wait_until("document.querySelector('[role=alert]')", 60))
        << "still " << driver.execute("return document.body.innerText;");
    const std::string message = driver.text_of("[role=alert]");
    EXPECT_TRUE(message.starts_with("Falha de conexão: ")) << message;
    EXPECT_NE(message.find(unreachable.url()), std::string::npos) << message;
    std::printf("sign-in screen after %.1f s, connection failure after %.1f s more\n",
                std::chrono::duration<double>(signed_out_after).count(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started - signed_out_after).count());
    EXPECT_TRUE(driver.present("button[type=submit]:not([disabled])"));
    EXPECT_EQ(driver.invoke("session_status")["ok"], true);
}

// The pid of whoever owns a name on the test's session bus, or -1.
pid_t bus_name_owner(const std::string& name) {
    const std::string reply =
        shell_output("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                     "org.freedesktop.DBus.GetConnectionUnixProcessID string:" + name + " 2>/dev/null");
    const auto at = reply.find("uint32 ");
    return at == std::string::npos ? -1 : std::stoi(reply.substr(at + 7));
}

// Every file under `dir` whose bytes contain `secret`.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& secret) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error)) {
        if (entry.is_regular_file(error) && read_file(entry.path()).find(secret) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The keyring daemon ends under a signed-in session: the session goes on for this run, nothing
// falls back to a file, and the next start, with no keyring to read, asks for the sign-in.
TEST_F(Faults, AKeyringThatEndsWhileSignedInLeavesTheSessionForThisRunOnly) {
    ServiceProcess service(VELUNOR_DEVSERVICE);
    user_.sign_in(service.url());
    user_.open_chat();
    const std::string cookie = shell_output("secret-tool lookup application " VELUNOR_IDENTIFIER);
    ASSERT_FALSE(cookie.empty()) << "the session never reached the keyring";

    const pid_t keyring = bus_name_owner("org.freedesktop.secrets");
    ASSERT_GT(keyring, 0);
    ASSERT_EQ(::kill(keyring, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return ::kill(keyring, 0) != 0; }));
    const pid_t shell = process_of(program());

    // This run keeps its session: a question is answered, and saves go on without the keyring.
    user_.ask("Oi, tudo bem?");
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && " + user_.answer_length(0) + " > 50", 30));
    EXPECT_FALSE(driver_.present("[role=alert]"));
    ASSERT_EQ(driver_.invoke("set_base", {{"base", service.url() + "/"}})["ok"], true);
    EXPECT_EQ(driver_.invoke("session_status")["value"]["has_session"], true);
    EXPECT_EQ(process_of(program()), shell);

    driver_.stop_program();
    // The program's standard error is among the files looked through.
    EXPECT_EQ(files_holding(home(), cookie.substr(cookie.find('=') + 1)), std::vector<fs::path>{})
        << "the session was written in the clear";

    driver_.start_program(program());
    driver_.switch_to_label("main");
    EXPECT_TRUE(driver_.wait_until("document.querySelector('input[type=email]')", 30))
        << driver_.execute("return document.body.innerText;");
    EXPECT_EQ(driver_.invoke("session_status")["value"]["has_session"], false);
}

// A small file system of its own over the program's data folder, seen only by this test's
// processes (they get a mount namespace of their own), so it goes away with them.
class SmallDataFolder {
public:
    explicit SmallDataFolder(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
            mounted_ = false;
        }
    }
    bool mounted() const { return mounted_; }

    // Takes every free block with one file; false when the file system still has room.
    bool fill() {
        const int fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const std::string block(64 * 1024, 'x');
        for (std::size_t size = block.size(); size > 0;) {
            if (write(fd, block.data(), size) < 0) size /= 2;
        }
        close(fd);
        struct statvfs free_space {};
        return statvfs(dir_.c_str(), &free_space) == 0 && free_space.f_bavail == 0;
    }

private:
    fs::path dir_;
    bool mounted_ = true;
};

class FullDisk : public testing::Test {
protected:
    void start() {
        driver_.start_program(program());
        driver_.switch_to_label("main");
    }

    std::map<std::string, std::string> saved_files() {
        std::map<std::string, std::string> files;
        for (const char* name : {"session.json", "settings.json", ".window-state.json"}) {
            files[name] = read_file(data_dir() / name);
        }
        return files;
    }

    SmallDataFolder folder_{data_dir()};  // before the driver, whose processes must see it
    ServiceProcess service_{VELUNOR_DEVSERVICE};
    WebDriver driver_;
    User user_{driver_};
};

// Settings, session and window state saved onto a full disk: each save fails alone, the files
// from before stay whole, and the program goes on.
TEST_F(FullDisk, SavesOntoAFullDiskLeaveTheOldFilesWholeAndTheProgramRunning) {
    ASSERT_TRUE(folder_.mounted()) << "no tmpfs could be mounted";
    start();
    user_.sign_in(service_.url());
    ASSERT_FALSE(driver_.wait_for("//nav//button[@aria-label='Chat']").empty());
    ASSERT_EQ(driver_.invoke("set_hotkey", {{"hotkey", "ctrl+alt+k"}})["ok"], true);
    driver_.stop_program();  // writes the window state
    const auto before = saved_files();
    for (const auto& [name, text] : before) ASSERT_FALSE(text.empty()) << name;

    start();
    ASSERT_FALSE(driver_.wait_for("//nav//button[@aria-label='Chat']").empty()) << "the session was not restored";
    ASSERT_TRUE(folder_.fill());
    const pid_t shell = process_of(program());

    // The service still answers through the program on a full disk.
    user_.open_chat();
    user_.ask("Oi, tudo bem?");
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && " + user_.answer_length(0) + " > 50", 30));
    // Each save now fails; each command still answers as it does when the disk has room.
    EXPECT_EQ(driver_.invoke("set_hotkey", {{"hotkey", "ctrl+alt+j"}})["ok"], true);
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "ctrl+alt+j");  // for this run
    EXPECT_EQ(driver_.invoke("set_base", {{"base", service_.url() + "/outra"}})["ok"], true);
    EXPECT_EQ(driver_.invoke("session_status")["value"]["base"], service_.url() + "/outra");
    driver_.set_window_rect({{"width", 900}, {"height", 600}});
    EXPECT_EQ(process_of(program()), shell);
    EXPECT_EQ(driver_.invoke("session_status")["ok"], true);
    driver_.stop_program();  // the window state's save fails too

    EXPECT_EQ(saved_files(), before);
    for (const auto& entry : fs::directory_iterator(data_dir())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "filler" || name == "webview" || before.contains(name)) << "left behind: " << name;
    }
}

// The web process both pages share is killed while an answer streams in. The pages come back
// and the shell lives on. The rest of that answer must go nowhere: each page numbers its
// channels from one, so the new page soon has a channel with the old answer's number, and a
// second answer streamed into it must hold its own text only. Opened again, the conversation
// comes from the service, both answers whole.
TEST_F(Faults, AWebProcessKilledMidAnswerComesBackWithTheConversationFromTheService) {
    ServiceProcess service(VELUNOR_DEVSERVICE, 200);
    user_.sign_in(service.url());
    user_.open_chat();
    const std::string new_channel = "return new window.__VELUNOR__.Channel().id;";
    const auto conversations = [](WebDriver& driver) {
        return driver.invoke("api_get", {{"path", "/app/conversations"}})["value"]["items"];
    };
    std::set<long> earlier;
    for (const Json& row : conversations(driver_)) earlier.insert(row["id"].get<long>());
    // The answer's channel is numbered between these two.
    const int before_answer = driver_.execute(new_channel);
    const std::string question = "Quero um guia completo sobre planejamento #longa";
    user_.ask(question);
    ASSERT_FALSE(driver_.wait_for("[data-testid=answer]").empty());
    const int after_answer = driver_.execute(new_channel);
    ASSERT_TRUE(driver_.wait_until(user_.answer_length(0) + " > 300", 30));

    const pid_t shell = process_of(program());
    const auto attached_driver = kill_web_process_and_attach(shell);
    WebDriver& attached = *attached_driver;
    ASSERT_TRUE(eventually(
        [&] {
            try {
                attached.switch_to_label("main");
                return attached.present("//nav//button[@aria-label='Chat']");
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(30)))
        << "the main page never came back signed in";

    long conversation = 0;
    for (const Json& row : conversations(attached)) {
        if (!earlier.contains(row["id"].get<long>())) conversation = row["id"].get<long>();
    }
    ASSERT_NE(conversation, 0);
    // A second answer, in the same conversation, into the new page's channel with the old
    // answer's number, while the first is still being written.
    const Json second = attached.execute(R"(
        const [low, high, conversationId, content] = arguments;
        window.__stray = [];
        window.__text = '';
        window.__done = null;
        let mine = null;
        for (let channel = null; !channel || channel.id < high;) {
            channel = new window.__VELUNOR__.Channel((m) => window.__stray.push(m));
            if (!mine && channel.id > low && channel.id < high) {
                mine = channel;
                mine.onmessage = (m) => { if (m.type === 'token') window.__text += m.text; };
            }
        }
        if (!mine) return null;
        window.__VELUNOR__.invoke('chat_stream', {conversationId, content, onEvent: mine})
            .then(() => { window.__done = 'ok'; }, (error) => { window.__done = error; });
        return mine.id;)",
                                         Json::array({before_answer, after_answer, conversation,
                                                      "Como faço para ler um arquivo CSV em Python? #longa"}));
    ASSERT_FALSE(second.is_null()) << "the new page had no channel with the old answer's number";
    ASSERT_TRUE(attached.wait_until("window.__done !== null", 120));
    EXPECT_EQ(attached.execute("return window.__done;"), "ok");

    const Json detail = attached.invoke("api_get", {{"path", "/app/conversations/" + std::to_string(conversation)}});
    const Json& messages = detail["value"]["messages"];
    ASSERT_EQ(messages.size(), 4u) << detail;
    EXPECT_EQ(attached.execute("return window.__text;"), messages[3]["content"])
        << "the second answer holds text that is not its own";
    EXPECT_EQ(attached.execute("return window.__stray;"), Json::array()) << "the old answer reached the new page";

    // Opened again from the list, the conversation shows both questions and both answers whole.
    User user(attached);
    user.open_chat();
    attached.click_element("//aside//li[1]/button[1]");
    ASSERT_TRUE(attached.wait_until(std::string(kIdle) + " && " + user.answer_length(1) + " > 0", 20));
    EXPECT_FALSE(attached.wait_for("//li[normalize-space()='" + question + "']").empty());
    const std::vector<std::string> shown = user.answers();
    ASSERT_EQ(shown.size(), 2u);
    // The rendered text is the stored Markdown without its marks.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GT(shown[i].size(), messages[2 * i + 1]["content"].get<std::string>().size() * 7 / 10) << i;
    }
    EXPECT_FALSE(attached.present("[role=alert]"));
    EXPECT_EQ(process_of(program()), shell);
    for (const char* label : {"main", "quickask"}) {
        attached.switch_to_label(label);
        EXPECT_EQ(attached.invoke("session_status")["ok"], true) << label;
    }
}

}  // namespace
}  // namespace velunor::e2e
