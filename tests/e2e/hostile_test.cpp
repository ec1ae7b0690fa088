// The real program against what a hostile page, service, network or local file can send it:
// each attack is refused or fails alone, and the program survives and keeps answering both
// windows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/gzip.h"
#include "eventually.h"
#include "processes.h"
#include "web_process.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

using velunor::testing::gzip;

std::string program() { return VELUNOR_BINARY; }

// A service on loopback that answers with a compressed bomb, an event that never ends and,
// for the control, one small answer.
class HostileService {
public:
    HostileService() : bomb_(gzip(std::string(65u * 1024 * 1024, ' '))) {
        server_.Get("/bomb", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content(bomb_, "application/json");
        });
        server_.Post(R"(/app/conversations/(\d+)/messages)", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
                const std::string line = "data: " + std::string(1 << 20, 'x');
                for (int i = 0; i < 10 && sink.is_writable(); ++i) sink.write(line.data(), line.size());
                sink.done();
                return true;
            });
        });
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"ok":true})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HostileService() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string bomb_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class Hostile : public ::testing::Test {
protected:
    void SetUp() override { driver_.start_program(program()); }

    // Both pages still reach the shell and the shell still answers.
    void expect_alive() { expect_alive(driver_); }
    static void expect_alive(WebDriver& driver) {
        for (const char* label : {"main", "quickask"}) {
            SCOPED_TRACE(label);
            driver.switch_to_label(label);
            const Json status = driver.invoke("session_status");
            EXPECT_EQ(status["ok"], true) << status;
        }
    }

    // Posts a hand-made message straight to the bridge, past the runtime.
    Json post_raw(const std::string& script_building_text) {
        return driver_.execute_async(R"(
            const done = arguments[arguments.length - 1];
            const text = )" + script_building_text + R"(;
            window.webkit.messageHandlers.velunor.postMessage(text).then(
                (answer) => done(JSON.parse(answer)), (error) => done({thrown: String(error)}));)");
    }

    WebDriver driver_;
};

// A message nested 100,000 deep overflowed the stack of the thread that wrote it out again and
// took both windows, the tray and running streams down with it.
TEST_F(Hostile, ADeeplyNestedOrHugeBridgeMessageIsRefusedAndTheProgramLivesOn) {
    driver_.switch_to_label("quickask");
    const std::string deep = "'['.repeat(100000) + ']'.repeat(100000)";
    const Json in_body = post_raw(R"('{"cmd":"api_post","args":{"path":"/x","body":' + )" + deep + " + '}}'");
    EXPECT_EQ(in_body["ok"], false) << in_body;
    EXPECT_EQ(in_body["error"], "mensagem da página aninhada demais (mais de 128 níveis)");
    const Json in_event = post_raw(
        R"('{"cmd":"plugin:event|emit_to","args":{"target":"main","event":"x","payload":' + )" + deep + " + '}}'");
    EXPECT_EQ(in_event["error"], "mensagem da página aninhada demais (mais de 128 níveis)") << in_event;
    const Json huge = post_raw(R"('{"cmd":"api_post","args":{"path":"' + 'x'.repeat(9 * 1024 * 1024) + '"}}')");
    EXPECT_EQ(huge["error"], "mensagem da página grande demais (mais de 8 MiB)") << huge;
    expect_alive();
}

// A 0.5 MB gzip bomb took the shell to 2.9 GB and a stream line without end grew without
// bound; now each fails alone with the limit named.
TEST_F(Hostile, AnOversizedAnswerFailsThatRequestAloneAndTheProgramLivesOn) {
    HostileService service;
    driver_.switch_to_label("main");
    ASSERT_EQ(driver_.invoke("set_base", {{"base", service.base()}})["ok"], true);

    const Json bomb = driver_.invoke("api_get", {{"path", "/bomb"}});
    EXPECT_EQ(bomb["ok"], false) << bomb;
    EXPECT_EQ(bomb["error"]["message"],
              "Falha de conexão: resposta maior que o limite de 64 MiB (" + service.base() + "/bomb)");

    const Json stream = driver_.execute_async(R"(
        const done = arguments[arguments.length - 1];
        const channel = new window.__VELUNOR__.Channel(() => {});
        window.__VELUNOR__.invoke('chat_stream', {conversationId: 1, content: 'oi', onEvent: channel})
            .then((value) => done({ok: true, value}), (error) => done({ok: false, error}));)");
    EXPECT_EQ(stream["ok"], false) << stream;
    EXPECT_EQ(stream["error"]["message"], "Falha de conexão: evento da resposta maior que o limite de 8 MiB (" +
                                              service.base() + "/app/conversations/1/messages)");

    EXPECT_EQ(driver_.invoke("api_get", {{"path", "/ok"}}), Json({{"ok", true}, {"value", {{"ok", true}}}}));
    expect_alive();
}

// With "Enter" taken as the shortcut, every Return press on the whole desktop was swallowed, at
// every login.
TEST_F(Hostile, APlainKeyIsRefusedAsTheShortcut) {
    driver_.switch_to_label("main");
    const std::vector<std::pair<std::string, std::string>> plain = {
        {"Enter", "enter"}, {"Tab", "tab"}, {"Backspace", "backspace"},
        {"Escape", "escape"}, {"Up", "up"}, {"Shift+Tab", "tab"},
    };
    for (const auto& [text, key] : plain) {
        SCOPED_TRACE(text);
        EXPECT_EQ(driver_.invoke("set_hotkey", {{"hotkey", text}}),
                  Json({{"ok", false}, {"error", "Atalho inválido: a tecla \"" + key + "\" precisa de Ctrl, Alt ou Super"}}));
    }
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "ctrl+shift+space");
}

// A settings file holding 500,000 nested arrays under a key the program never reads let it
// start, and the next shortcut change wrote the file out again and the process died of it.
TEST(HostileFiles, ASettingsFileTooDeepToReadOpensEmptyAndAShortcutChangeSavesOverIt) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "settings.json") << R"({"hotkey":"ctrl+alt+k","x":)" << std::string(500000, '[')
                                         << std::string(500000, ']') << "}";
    WebDriver driver;
    driver.start_program(program());
    driver.switch_to_label("main");
    const pid_t shell = process_of(program());
    ASSERT_GT(shell, 0);

    EXPECT_EQ(driver.invoke("get_hotkey")["value"], "ctrl+shift+space");
    EXPECT_EQ(driver.invoke("set_hotkey", {{"hotkey", "ctrl+alt+j"}}), Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(driver.invoke("session_status")["ok"], true);
    EXPECT_EQ(process_of(program()), shell);
    EXPECT_EQ(Json::parse(std::ifstream(dir / "settings.json")), Json({{"hotkey", "ctrl+alt+j"}}));
}

// The main window's saved place on a monitor that was removed since brought it back off-screen,
// out of reach.
TEST(HostileFiles, AWindowSavedOnAMonitorNoLongerThereComesBackOnScreen) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / ".window-state.json")
        << R"({"main":{"x":4000,"y":3000,"width":900,"height":700,"maximized":false,"visible":true,)"
        << R"("decorated":true,"fullscreen":false}})";
    WebDriver driver;
    driver.start_program(program());
    driver.switch_to_label("main");
    const Json rect = driver.window_rect();
    EXPECT_GE(rect["x"].get<int>(), 0) << rect;
    EXPECT_GE(rect["y"].get<int>(), 0) << rect;
    EXPECT_LE(rect["x"].get<int>() + rect["width"].get<int>(), 1920) << rect;
    EXPECT_LE(rect["y"].get<int>() + rect["height"].get<int>(), 1080) << rect;
    EXPECT_EQ(rect["width"], 900) << rect;
}

// Only the runtime injected into the window's own document holds the window's key: a frame the
// page creates, or script posting past the runtime, is refused.
TEST_F(Hostile, OnlyTheWindowsOwnRuntimeReachesTheBridge) {
    driver_.switch_to_label("main");
    const Json bare = post_raw(R"('{"cmd":"session_status","args":{}}')");
    EXPECT_EQ(bare, Json({{"ok", false}, {"error", "origem não autorizada"}}));
    const Json from_frame = driver_.execute_async(R"(
        const done = arguments[arguments.length - 1];
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        const handlers = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers;
        if (!handlers || !handlers.velunor) { done({unreachable: true}); return; }
        handlers.velunor.postMessage(JSON.stringify({cmd: 'session_status', args: {}})).then(
            (answer) => done(JSON.parse(answer)), (e) => done({thrown: String(e)}));)");
    EXPECT_TRUE(from_frame == Json({{"unreachable", true}}) ||
                from_frame == Json({{"ok", false}, {"error", "origem não autorizada"}}))
        << from_frame;
    EXPECT_EQ(driver_.execute("return typeof window.__VELUNOR__.key"), "undefined");
    EXPECT_EQ(driver_.invoke("session_status")["ok"], true);
}

// A page asking for a 32767 x 32767 window took the web process both windows share down, and
// any end of that process (a crash, kill -9) froze both windows until a restart.
TEST_F(Hostile, AnAbsurdWindowSizeIsClampedAndAKilledWebProcessIsReplaced) {
    driver_.switch_to_label("quickask");
    ASSERT_EQ(driver_.invoke("plugin:window|set_size", {{"width", 32767}, {"height", 32767}})["ok"], true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Json rect = driver_.window_rect();
    EXPECT_LE(rect["width"].get<int>(), 1920) << rect;
    EXPECT_LE(rect["height"].get<int>(), 1080) << rect;
    expect_alive();

    const pid_t shell = process_of(program());
    ASSERT_GT(shell, 0);
    // A second driver attaches to the program and finds both pages loaded again and answering.
    const auto attached_driver = kill_web_process_and_attach(shell);
    WebDriver& attached = *attached_driver;
    const bool answered = eventually(
        [&] {
            try {
                for (const char* label : {"main", "quickask"}) {
                    attached.switch_to_label(label);
                    if (attached.invoke("session_status")["ok"] != true) return false;
                }
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(answered) << "the pages never came back";
    EXPECT_EQ(process_of(program()), shell);
}

}  // namespace
}  // namespace velunor::e2e
