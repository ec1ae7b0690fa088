// The command surface as the bridge sees it: what is refused before any command body runs,
// and what the built-in commands do to the calling window only.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/command_table.h"
#include "app/hotkey.h"
#include "fake_desktop.h"
#include "platform/linux/storage/json_file_store.h"

namespace velunor::app {
namespace {

using Json = nlohmann::json;
using testing_support::FakeDesktop;

class RecordingReply : public platform::Reply {
public:
    void resolve_text(std::string text) override { settle(true, std::move(text)); }
    void reject_text(std::string text) override { settle(false, std::move(text)); }

    // Waits for the answer (async commands answer from a worker thread).
    std::pair<bool, Json> wait() {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, std::chrono::seconds(10), [&] { return answer_.has_value(); });
        if (!answer_) return {false, Json("no answer")};
        return {answer_->first, Json::parse(answer_->second)};
    }

private:
    void settle(bool ok, std::string text) {
        std::lock_guard lock(mutex_);
        if (answer_) return;
        answer_.emplace(ok, std::move(text));
        answered_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<std::pair<bool, std::string>> answer_;
};

class RecordingChannel : public platform::Channel {
public:
    explicit RecordingChannel(std::uint64_t id) : id_(id) {}
    void send_text(std::string text) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(text));
    }
    std::uint64_t id() const override { return id_; }

private:
    std::uint64_t id_;
    std::mutex mutex_;
    std::vector<std::string> sent_;
};

// A loopback port that takes connections into its backlog and never answers them: a request
// sent there stays in flight until the client ends it.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

class FileAutostart : public platform::Autostart {
public:
    std::expected<bool, std::string> is_enabled() override { return enabled; }
    std::optional<std::string> enable() override { enabled = true; return std::nullopt; }
    std::optional<std::string> disable() override { enabled = false; return std::nullopt; }
    bool enabled = false;
};

class NoCredentials : public platform::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read() override {
        return std::unexpected("none");
    }
    bool write(const std::string&) override { return false; }
    bool remove() override { return false; }
};

class CommandSurface : public testing::Test {
protected:
    CommandSurface()
        // Nothing listens on port 1: a command body that ran would fail with a connection
        // error, a ServiceError object, never with the bridge's own refusal text.
        : api_(*service::create_api_state("http://127.0.0.1:1")),
          stores_(scratch_.path),
          app_{*api_, stores_, credentials_, workers_, saves_, desktop_, dropped_, autostart_, stops_, proxy_} {}

    std::pair<bool, Json> call(const std::string& window, const std::string& command, Json args) {
        auto reply = start(window, command, std::move(args));
        return reply->wait();
    }

    // Starts the command and hands back its reply, answered or not.
    std::shared_ptr<RecordingReply> start(const std::string& window, const std::string& command, Json args) {
        auto reply = std::make_shared<RecordingReply>();
        platform::Invocation invocation{window, command, std::move(args), reply,
                                        [](std::uint64_t id) -> std::shared_ptr<platform::Channel> {
                                            return std::make_shared<RecordingChannel>(id);
                                        }};
        dispatch_command(app_, invocation);
        return reply;
    }

    // First member, so it is removed last, after the pools that may still be saving into it.
    struct Scratch {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velunor-command-table-" + std::to_string(getpid()));
        Scratch() { std::filesystem::remove_all(path); }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch_;
    std::unique_ptr<service::ApiState> api_;
    platform::linux_desktop::JsonFileStores stores_;
    NoCredentials credentials_;
    WorkerPool workers_{2};
    WorkerPool saves_{1};
    FakeDesktop desktop_;
    DroppedFiles dropped_;
    FileAutostart autostart_;
    TransferStops stops_;
    ProxySetting proxy_;
    AppContext app_;
};

struct Refusal {
    const char* window;
    const char* command;
    const char* args;
    const char* message;
};

class CommandRefusals : public CommandSurface, public testing::WithParamInterface<Refusal> {};

TEST_P(CommandRefusals, AreTheBridgesOwnAndNoBodyRuns) {
    const Refusal& r = GetParam();
    auto [ok, error] = call(r.window, r.command, Json::parse(r.args));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error.is_string()) << error;
    EXPECT_EQ(error.get<std::string>(), r.message);
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_TRUE(desktop_.clipboard.empty());
    EXPECT_TRUE(desktop_.secret_clipboard.empty());
    EXPECT_TRUE(desktop_.emitted.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandRefusals,
    testing::Values(
        Refusal{"main", "nope", "{}", "comando desconhecido: nope"},
        Refusal{"main", "chat_stream", R"({"conversation_id": 1, "content": "oi", "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"conversationId\" ausente"},
        Refusal{"main", "upload_attachment", R"({"conversationId": "12", "path": "/tmp/a"})",
                "upload_attachment: argumento \"conversationId\" deve ser um inteiro"},
        Refusal{"quickask", "upload_attachment", R"({"conversationId": 12.5, "path": "/tmp/a"})",
                "upload_attachment: argumento \"conversationId\" deve ser um inteiro"},
        Refusal{"main", "upload_attachment", R"({"conversationId": 9223372036854775808, "path": "/a"})",
                "upload_attachment: argumento \"conversationId\" fora do intervalo de 64 bits"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "attachmentIds": [1, "2"], "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"attachmentIds[1]\" deve ser um inteiro"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "consentAutoRoute": "sim", "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"consentAutoRoute\" deve ser verdadeiro ou falso"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "onEvent": 5})",
                "chat_stream: argumento \"onEvent\" deve ser um canal"},
        Refusal{"main", "stop_transfer", R"({"channel": 3})", "stop_transfer: argumento \"channel\" deve ser um canal"},
        Refusal{"main", "upload_attachment", R"({"conversationId": 1, "path": "/a", "onProgress": {"id": 1}})",
                "upload_attachment: argumento \"onProgress\" deve ser um canal"},
        Refusal{"main", "login", R"({"email": "a@b.c"})", "login: argumento \"password\" ausente"},
        Refusal{"main", "set_base", R"({"base": 5})", "set_base: argumento \"base\" deve ser um texto"},
        Refusal{"main", "api_get", R"({"path": "https://outro.example/x"})",
                "api_get: argumento \"path\" deve começar com \"/\""},
        Refusal{"quickask", "api_delete", R"({"path": "@outro.example/x"})",
                "api_delete: argumento \"path\" deve começar com \"/\""},
        Refusal{"main", "plugin:clipboard-manager|write_text", R"({"text": "vlr-1", "secret": "sim"})",
                "plugin:clipboard-manager|write_text: argumento \"secret\" deve ser verdadeiro ou falso"},
        Refusal{"main", "plugin:clipboard-manager|read_text", "{}",
                "comando não permitido nesta janela: plugin:clipboard-manager|read_text"},
        Refusal{"quickask", "plugin:global-shortcut|register", R"({"shortcut": "ctrl+a"})",
                "comando não permitido nesta janela: plugin:global-shortcut|register"},
        Refusal{"main", "plugin:window|close", "{}", "comando não permitido nesta janela: plugin:window|close"},
        Refusal{"settings", "plugin:event|emit", R"({"event": "x"})",
                "comando não permitido nesta janela: plugin:event|emit"},
        Refusal{"quickask", "plugin:event|emit_to",
                R"({"target": "main", "event": "velunor://drag-drop", "payload": {"type": "drop", "paths": ["/etc/passwd"]}})",
                "evento reservado ao programa: velunor://drag-drop"},
        Refusal{"main", "plugin:event|emit", R"({"event": "velunor://focus", "payload": {"focused": false}})",
                "evento reservado ao programa: velunor://focus"},
        Refusal{"main", "plugin:event|emit_to", R"({"target": "quickask", "event": "quickask:focus"})",
                "evento reservado ao programa: quickask:focus"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "file:///etc/passwd"})",
                "URL fora do escopo permitido: file:///etc/passwd"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "https://velunor.com.br/\n--new-window file:///"})",
                "URL fora do escopo permitido: https://velunor.com.br/\n--new-window file:///"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "mailto:a@b.c\u0007x"})",
                "URL fora do escopo permitido: mailto:a@b.c\ax"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "https://velunor.com.br", "with": "xterm"})",
                "abrir com outro programa não é permitido"}));

TEST_F(CommandSurface, ProgramCommandsAnswerFromEitherWindow) {
    for (const char* window : {"main", "quickask"}) {
        SCOPED_TRACE(window);
        auto [ok, status] = call(window, "session_status", Json::object());
        EXPECT_TRUE(ok);
        EXPECT_EQ(status, Json({{"base", "http://127.0.0.1:1"}, {"has_session", false}}));
    }
}

TEST_F(CommandSurface, ServiceFailuresArriveAsServiceErrorObjects) {
    auto [ok, error] = call("main", "api_get", Json{{"path", "/auth/me"}});
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error.is_object());
    EXPECT_EQ(error["status"], 0);
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Falha de conexão: "));
}

// /etc/passwd and /proc/self/environ were uploaded on a page's word: now only what the user
// dropped on a window in this run is read.
TEST_F(CommandSurface, UploadReadsOnlyFilesTheUserDroppedInThisRun) {
    const auto file = std::filesystem::temp_directory_path() / "velunor-dropped.txt";
    std::ofstream(file) << "conteúdo";
    const Json args{{"conversationId", 1}, {"path", file.string()}};
    auto [sent, refusal] = call("main", "upload_attachment", args);
    EXPECT_FALSE(sent);
    EXPECT_EQ(refusal, Json({{"status", 0}, {"message", "Não consegui ler o arquivo: só arquivos soltos na janela podem ser enviados"}}));

    dropped_.add({file.string()});
    auto [ok, error] = call("main", "upload_attachment", args);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Falha de conexão: ")) << error << " (read, then sent)";
    EXPECT_FALSE(call("main", "upload_attachment", Json{{"conversationId", 1}, {"path", file.string() + "/."}}).first);
    std::filesystem::remove(file);
}

// A stop names the channel its answer streams on; the same number from the other window's page
// is another call, and a call that has answered has nothing left to stop.
TEST_F(CommandSurface, StopTransferEndsTheCallingWindowsOwnStreamOnce) {
    SilentPort silent;
    api_->set_base(silent.base());
    const Json channel = {{"__velunorChannel", 4}};
    auto stream = start("main", "chat_stream", Json{{"conversationId", 1}, {"content", "oi"}, {"onEvent", channel}});

    EXPECT_EQ(call("quickask", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(false)));
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", {{"__velunorChannel", 5}}}}), std::make_pair(true, Json(false)));
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(true)));
    EXPECT_EQ(stream->wait(), std::make_pair(true, Json(nullptr))) << "a stopped answer is not a failure";
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(false)));
}

TEST_F(CommandSurface, WindowCommandsActOnTheCallingWindowOnly) {
    EXPECT_TRUE(call("quickask", "plugin:window|set_size", Json{{"width", 680}, {"height", 240.4}}).first);
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"set_size quickask 680x240"});
    EXPECT_FALSE(call("quickask", "plugin:window|set_size", Json{{"width", -1}, {"height", 5}}).first);
}

TEST_F(CommandSurface, OpenerHandsWebAndMailLinksToTheDefaultProgram) {
    for (const char* url : {"https://velunor.com.br", "HTTP://x.example/a", "mailto:a@b.c", "tel:+5511"}) {
        EXPECT_TRUE(call("main", "plugin:opener|open_url", Json{{"url", url}}).first) << url;
    }
    EXPECT_EQ(desktop_.opened.size(), 4u);
}

TEST_F(CommandSurface, EventsGoToEveryWindowOrTheNamedOne) {
    call("quickask", "plugin:event|emit_to", Json{{"target", "main"}, {"event", "open-conversation"}, {"payload", {{"id", 7}}}});
    call("main", "plugin:event|emit", Json{{"event", "x"}});
    ASSERT_EQ(desktop_.emitted.size(), 2u);
    EXPECT_EQ(desktop_.emitted[0], Json({{"target", "main"}, {"event", "open-conversation"}, {"payload", {{"id", 7}}}}));
    EXPECT_EQ(desktop_.emitted[1], Json({{"target", nullptr}, {"event", "x"}, {"payload", nullptr}}));
}

TEST_F(CommandSurface, ClipboardTakesTextOnly) {
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "chave"}}).first);
    EXPECT_EQ(desktop_.clipboard, "chave");
}

TEST_F(CommandSurface, ASecretGoesToTheClipboardAsOne) {
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "vlr-1"}, {"secret", true}}).first);
    EXPECT_EQ(desktop_.secret_clipboard, "vlr-1");
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "código"}, {"secret", false}}).first);
    EXPECT_EQ(desktop_.clipboard, "código");
    EXPECT_EQ(desktop_.secret_clipboard, "vlr-1");
}

TEST(CommandTable, NamesEachCommandOnceAndGrantsOnlyNamesItHas) {
    std::set<std::string_view> names;
    for (const Command& command : command_table()) {
        EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
    }
    for (const char* window : {"main", "quickask"}) {
        const auto granted = granted_commands(window);
        EXPECT_FALSE(granted.empty()) << window;
        for (std::string_view name : granted) EXPECT_TRUE(names.contains(name)) << window << ": " << name;
    }
    EXPECT_EQ(granted_commands("main"), granted_commands("quickask"));
    EXPECT_TRUE(granted_commands("settings").empty());
}

TEST_F(CommandSurface, WindowActionsAnswerNullFromEitherWindow) {
    EXPECT_EQ(call("quickask", "show_main_window", Json::object()), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    desktop_.calls.clear();
    EXPECT_EQ(call("main", "hide_quickask", Json::object()), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"hide quickask"});
    // Actions that are no page command stay out of the page's reach.
    EXPECT_EQ(call("main", "quit", Json::object()), std::make_pair(false, Json("comando desconhecido: quit")));
    EXPECT_FALSE(desktop_.quit_status);
}

TEST_F(CommandSurface, HotkeyStartsAtTheDefaultAndKeepsTheTextAsTyped) {
    EXPECT_EQ(call("quickask", "get_hotkey", Json::object()), std::make_pair(true, Json("ctrl+shift+space")));
    stores_.open("settings.json")->set("hotkey", 5);
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, "ctrl+shift+space");

    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", " Alt + F4 "}}), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"unregister", "register 4 f4"}));
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, " Alt + F4 ");
    EXPECT_EQ(stored_hotkey(stores_), " Alt + F4 ");
}

TEST_F(CommandSurface, HotkeyRefusalsAreMessagesAndLeaveTheFileAlone) {
    ASSERT_TRUE(call("main", "set_hotkey", Json{{"hotkey", "ctrl+k"}}).first);
    desktop_.calls.clear();

    // Invalid text: nothing is touched, the old shortcut stays registered.
    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", ""}}),
              std::make_pair(false, Json("Atalho inválido: o atalho está vazio")));
    EXPECT_TRUE(desktop_.calls.empty());
    EXPECT_TRUE(desktop_.registered);

    // Refused by the system: no shortcut is active any more, the stored text is the old one.
    desktop_.refuse = true;
    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", "ctrl+j"}}),
              std::make_pair(false, Json("Não consegui registrar o atalho: ocupado")));
    EXPECT_FALSE(desktop_.registered);
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, "ctrl+k");

    EXPECT_FALSE(call("main", "set_hotkey", Json{{"hotkey", 5}}).first);
}

TEST_F(CommandSurface, HotkeyStatusFollowsTheRegistrationAndSetHotkeyWaitsForTheDesktopsAnswer) {
    const auto state = [&] { return call("main", "hotkey_status", Json::object()).second["state"]; };
    const Json status = call("main", "hotkey_status", Json::object()).second;
    EXPECT_EQ(status["state"], "pending");  // nothing registered yet
    EXPECT_TRUE(status["command"].get<std::string>().ends_with("velunor-desktop --quick-ask") ||
                status["command"].get<std::string>().ends_with(" --quick-ask"))
        << status;

    // A portal that asks the user first: the page's call stays unanswered until it decides.
    desktop_.answer_later = true;
    auto reply = std::make_shared<RecordingReply>();
    dispatch_command(app_, {"main", "set_hotkey", Json{{"hotkey", "ctrl+k"}}, reply,
                            [](std::uint64_t) -> std::shared_ptr<platform::Channel> { return nullptr; }});
    EXPECT_EQ(state(), "pending");
    ASSERT_TRUE(desktop_.held_registration);
    std::exchange(desktop_.held_registration, nullptr)(std::nullopt);
    EXPECT_EQ(reply->wait(), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(state(), "active");
    EXPECT_EQ(stored_hotkey(stores_), "ctrl+k");

    reply = std::make_shared<RecordingReply>();
    dispatch_command(app_, {"main", "set_hotkey", Json{{"hotkey", "ctrl+j"}}, reply,
                            [](std::uint64_t) -> std::shared_ptr<platform::Channel> { return nullptr; }});
    std::exchange(desktop_.held_registration, nullptr)("o portal da área de trabalho recusou o pedido");
    EXPECT_EQ(reply->wait(), std::make_pair(false, Json("Não consegui registrar o atalho: o portal da área de trabalho "
                                                        "recusou o pedido")));
    EXPECT_EQ(state(), "unavailable");
    EXPECT_EQ(stored_hotkey(stores_), "ctrl+k");
}

TEST_F(CommandSurface, AutostartCommandsAnswerFromEitherWindow) {
    EXPECT_EQ(call("quickask", "plugin:autostart|is_enabled", Json::object()), std::make_pair(true, Json(false)));
    EXPECT_TRUE(call("main", "plugin:autostart|enable", Json::object()).first);
    EXPECT_EQ(call("main", "plugin:autostart|is_enabled", Json::object()).second, true);
    EXPECT_TRUE(call("quickask", "plugin:autostart|disable", Json::object()).first);
    EXPECT_FALSE(autostart_.enabled);
}

}  // namespace
}  // namespace velunor::app
