// The real program under WebKitWebDriver, in a private desktop (tests/support/with-desktop):
// both windows load the page, the page talks to the shell over the bridge, the address the
// page sets survives a restart, and a window never leaves the program's own origin.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "close_request.h"
#include "eventually.h"
#include "processes.h"
#include "webdriver.h"
#include "x11_windows.h"

namespace velunor::e2e {
namespace {

std::string program() { return VELUNOR_BINARY; }

// Lines the stand-in default browser of the test desktop received.
std::string opened_urls(const std::string& expected) {
    const char* file = std::getenv("VELUNOR_TEST_OPENED");
    std::string text;
    for (int i = 0; i < 100 && text.find(expected) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    return text;
}

class Shell : public testing::Test {
protected:
    void SetUp() override { driver_.start_program(program()); }
    // The quick-ask window is built once the main page has painted its first screen.
    bool both_windows_built() {
        return eventually([&] { return driver_.window_handles().size() == 2; }, std::chrono::seconds(15));
    }
    WebDriver driver_;
};

TEST_F(Shell, BothWindowsLoadThePageWithTheirLabel) {
    ASSERT_TRUE(both_windows_built());
    std::set<std::string> labels;
    std::map<std::string, std::string> visibility;
    for (const std::string& handle : driver_.window_handles()) {
        driver_.switch_to(handle);
        EXPECT_EQ(driver_.current_url(), "velunor://localhost/index.html");
        const std::string label = driver_.execute("return window.__VELUNOR__.label");
        labels.insert(label);
        if (label == "main") {
            const Json rect = driver_.window_rect();
            EXPECT_EQ(rect["width"], 1120);
            EXPECT_EQ(rect["height"], 720);
        }
        visibility[label] = driver_.execute("return document.visibilityState");
    }
    EXPECT_EQ(labels, (std::set<std::string>{"main", "quickask"}));
    EXPECT_EQ(visibility["main"], "visible");
    EXPECT_EQ(visibility["quickask"], "hidden");
}

// Pages are painted in software, so the shell's own process has no use for a GL driver: loading
// one cost a fifth of the start and over 20 MB. The web process, which does use EGL, still
// starts with the environment the program was given.
TEST_F(Shell, TheShellLoadsNoGraphicsDriverAndTheWebProcessStartsWithTheUsersEnvironment) {
    ASSERT_TRUE(both_windows_built());
    const pid_t shell = process_of(program());
    ASSERT_GT(shell, 0);
    const std::string files = mapped_files(shell);
    EXPECT_NE(files.find("libwebkit2gtk"), std::string::npos);
    for (const char* driver : {"/dri/", "libLLVM", "libEGL_mesa", "libGLX_mesa"}) {
        EXPECT_EQ(files.find(driver), std::string::npos) << driver;
    }
    const pid_t web = child_named(shell, "WebKitWebProces");
    ASSERT_GT(web, 0);
    EXPECT_EQ(environment_value(web, "GDK_GL"), std::nullopt);
    EXPECT_EQ(environment_value(web, "__EGL_VENDOR_LIBRARY_FILENAMES"), std::nullopt);
    EXPECT_EQ(environment_value(web, "VELUNOR_TEST_OPENED"), std::getenv("VELUNOR_TEST_OPENED"));
}

// Docks and menus group the main window under the installed menu entry by its class.
TEST_F(Shell, TheMainWindowsClassIsTheOneItsMenuEntryNames) {
    std::ifstream in(VELUNOR_DESKTOP_ENTRY);
    std::string line, named;
    while (std::getline(in, line)) {
        if (line.starts_with("StartupWMClass=")) named = line.substr(line.find('=') + 1);
    }
    ASSERT_FALSE(named.empty()) << VELUNOR_DESKTOP_ENTRY;
    std::string reported;
    EXPECT_TRUE(eventually([&] { return !(reported = window_class("Velunor")).empty(); }));
    EXPECT_EQ(reported, named);
}

TEST_F(Shell, TheAddressSetByThePageSurvivesARestart) {
    driver_.switch_to_label("main");
    const Json first = driver_.invoke("session_status");
    ASSERT_TRUE(first["ok"]) << first;
    EXPECT_EQ(first["value"]["has_session"], false);
    EXPECT_EQ(first["value"]["base"], VELUNOR_DEFAULT_BASE);

    const Json set = driver_.invoke("set_base", {{"base", "  http://x///"}});
    EXPECT_EQ(set, Json({{"ok", true}, {"value", nullptr}}));

    driver_.stop_program();
    driver_.start_program(program());
    driver_.switch_to_label("quickask");
    const Json after = driver_.invoke("session_status");
    EXPECT_EQ(after["value"], Json({{"base", "http://x"}, {"has_session", false}}));
}

TEST_F(Shell, TheMainWindowComesBackWhereItWasLeft) {
    driver_.switch_to_label("main");
    const Json first = driver_.window_rect();
    EXPECT_EQ(first["x"], (1920 - 1120) / 2);  // centred on the first start
    driver_.set_window_rect({{"x", 100}, {"y", 80}, {"width", 900}, {"height", 600}});
    driver_.stop_program();

    driver_.start_program(program());
    driver_.switch_to_label("main");
    const Json again = driver_.window_rect();
    EXPECT_EQ(again["x"], 100);
    EXPECT_EQ(again["y"], 80);
    EXPECT_EQ(again["width"], 900);
    EXPECT_EQ(again["height"], 600);
}

TEST_F(Shell, ASecondStartShowsTheRunningMainWindowAndEnds) {
    driver_.switch_to_label("main");
    // Closing the main window only hides it: its page stays alive behind it.
    driver_.execute("window.__keptAlive = 42");
    ASSERT_TRUE(request_close("Velunor"));
    for (int i = 0; i < 100 && driver_.execute("return document.visibilityState") != "hidden"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(driver_.execute("return document.visibilityState"), "hidden");

    EXPECT_EQ(std::system((program() + " >/dev/null 2>&1").c_str()), 0);
    for (int i = 0; i < 100 && driver_.execute("return document.visibilityState") != "visible"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(driver_.execute("return document.visibilityState"), "visible");
    EXPECT_EQ(driver_.execute("return window.__keptAlive"), 42);
    EXPECT_TRUE(both_windows_built());
}

TEST_F(Shell, UnknownCommandsAndMistypedArgumentsAreRefused) {
    driver_.switch_to_label("main");
    EXPECT_EQ(driver_.invoke("no_such_command"),
              Json({{"ok", false}, {"error", "comando desconhecido: no_such_command"}}));
    EXPECT_EQ(driver_.invoke("upload_attachment", {{"conversationId", "12"}, {"path", "/tmp/x"}}),
              Json({{"ok", false},
                    {"error", "upload_attachment: argumento \"conversationId\" deve ser um inteiro"}}));
    EXPECT_EQ(driver_.invoke("plugin:clipboard-manager|read_text"),
              Json({{"ok", false},
                    {"error", "comando não permitido nesta janela: plugin:clipboard-manager|read_text"}}));
}

TEST_F(Shell, AWindowNeverLeavesItsOriginAndOnlyClickedWebLinksGoToTheBrowser) {
    driver_.switch_to_label("main");
    driver_.execute("location.href = 'https://example.com/fora'");
    driver_.execute(R"(
        const link = document.createElement('a');
        link.id = 'link-out';
        link.href = 'https://example.com/nova-janela';
        link.target = '_blank';
        link.textContent = 'fora';
        link.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;padding:20px;background:white';
        document.body.appendChild(link);
        location.href = 'file:///etc/passwd';)");
    driver_.click("#link-out");
    const std::string opened = opened_urls("https://example.com/nova-janela");
    // Only the link the user clicked: a script's navigation opens nothing.
    EXPECT_EQ(opened.find("https://example.com/fora"), std::string::npos) << opened;
    EXPECT_NE(opened.find("https://example.com/nova-janela"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
    EXPECT_EQ(driver_.current_url(), "velunor://localhost/index.html");
    EXPECT_TRUE(both_windows_built());
    EXPECT_EQ(driver_.execute("return typeof window.__VELUNOR__.invoke"), "function");
}

TEST_F(Shell, ThePageCannotFetchFromTheNetwork) {
    driver_.switch_to_label("main");
    const Json result = driver_.execute_async(R"(
        const done = arguments[arguments.length - 1];
        fetch('http://127.0.0.1:9/x').then(() => done('fetched'), (e) => done('blocked'));)");
    EXPECT_EQ(result, "blocked");
}

}  // namespace
}  // namespace velunor::e2e
