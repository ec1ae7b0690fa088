// The program on a Wayland desktop (a headless Weston, tests/support/with-desktop --display
// wayland), where no program can grab keys: the global shortcut goes through the desktop
// portal, here a stand-in on the test's private session bus, and the command line reaches the
// running program through its single-instance activation.
//
// A headless Weston has no input devices, so no window there ever holds the keyboard focus:
// these tests see the prompt become the page's focused element in the shown window; the focus
// itself is tested under a window manager that guards it (focus_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "eventually.h"
#include "portal_stand_in.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPrompt = "input[aria-label='Pergunta']";
const std::string kCommand = "velunor-desktop --quick-ask";
// WebDriver key codes: End, then Backspace enough times to empty a short field.
const std::string kEmpty = [] {
    std::string keys = "\xee\x80\x90";
    for (int i = 0; i < 40; ++i) keys += "\xee\x80\x83";
    return keys;
}();

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class Wayland : public testing::Test {
protected:
    void start(bool with_portal) {
        ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY")) << "not on a Wayland desktop";
        if (with_portal) portal_.emplace();
        driver_.start_program(VELUNOR_BINARY);
        // Learns both windows' handles now: switching the driver to a window focuses it.
        driver_.switch_to_label("main");
        driver_.switch_to_label("quickask");
        ASSERT_FALSE(driver_.wait_for(kPrompt).empty());
    }

    void sign_in() {
        driver_.switch_to_label("main");
        sign_in_through_form(driver_, service_.url());
        ASSERT_FALSE(driver_.wait_for("//nav").empty()) << "never signed in";
    }
    void open_settings() {
        driver_.click_element("//nav//button[@aria-label='Configurações']");
        ASSERT_FALSE(driver_.wait_for("//input[@placeholder='ctrl+shift+space']").empty());
    }
    void apply(const std::string& hotkey) {
        driver_.type_into("//input[@placeholder='ctrl+shift+space']", kEmpty + hotkey);
        driver_.click_element("//button[normalize-space()='Aplicar']");
    }

    // With the driver on the quick-ask window.
    std::string visibility() { return driver_.execute("return document.visibilityState"); }
    // The window shown with the prompt as the page's focused element. Blurs it first when asked,
    // so that each showing has to focus it again.
    bool prompt_active() {
        return driver_.execute("return document.visibilityState === 'visible' && "
                               "document.activeElement?.getAttribute('aria-label') === 'Pergunta'") == true;
    }
    void blur_prompt() { driver_.execute("document.activeElement?.blur()"); }

    std::string standard_error() { return read_file(stderr_file_); }

    std::optional<PortalStandIn> portal_;  // on the bus before the program starts, gone after it
    ServiceProcess service_{VELUNOR_DEVSERVICE};
    fs::path stderr_file_ = fs::path(std::getenv("HOME")) / "program-stderr.txt";
    WebDriver driver_{"", stderr_file_.string()};
};

TEST_F(Wayland, TheStoredShortcutIsBoundThroughThePortalAndEachActivationTogglesTheFocusedPrompt) {
    start(true);
    ASSERT_TRUE(portal_->wait_for_bindings(1)) << standard_error();
    const PortalBinding bound = portal_->bindings().front();
    EXPECT_EQ(bound.id, "quick-ask");
    EXPECT_EQ(bound.preferred_trigger, "CTRL+SHIFT+space");
    EXPECT_FALSE(bound.description.empty());
    EXPECT_EQ(portal_->registered_app_id(), VELUNOR_IDENTIFIER);

    std::vector<long long> delays;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        blur_prompt();
        const long long pressed = now_ms();
        ASSERT_TRUE(portal_->press("velunor-test-token-" + std::to_string(round)));
        ASSERT_TRUE(eventually([&] { return prompt_active(); }))
            << "the prompt never took the focus: "
            << driver_.execute("return [document.visibilityState, document.activeElement?.outerHTML.slice(0, 60)]");
        delays.push_back(now_ms() - pressed);
        ASSERT_TRUE(portal_->press());
        ASSERT_TRUE(eventually([&] { return visibility() == "hidden"; }));
    }
    std::sort(delays.begin(), delays.end());
    RecordProperty("activated_to_focused_prompt_ms_median", std::to_string(delays[delays.size() / 2]));
    std::printf("under Weston, portal Activated to the shown window's focused prompt: median %lld ms of %zu "
                "(polled through WebDriver)\n", delays[delays.size() / 2], delays.size());
    // A compositor places its windows itself: the quick-ask window's placement is skipped, not failed.
    const std::string errors = standard_error();
    EXPECT_EQ(errors.find("aviso"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Gtk-WARNING"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Gdk-WARNING"), std::string::npos) << errors;
}

TEST_F(Wayland, AplicarBindsTheNewShortcutInANewSessionAndAPortalRefusalIsShown) {
    start(true);
    ASSERT_TRUE(portal_->wait_for_bindings(1));
    sign_in();
    open_settings();
    apply("ctrl+alt+k");
    ASSERT_FALSE(driver_.wait_for("//*[normalize-space()='Atalho atualizado.']").empty());
    ASSERT_TRUE(portal_->wait_for_bindings(2));
    auto bindings = portal_->bindings();
    EXPECT_EQ(bindings[1].preferred_trigger, "CTRL+ALT+k");
    EXPECT_NE(bindings[1].session, bindings[0].session);
    EXPECT_TRUE(bindings[0].closed) << "the old shortcut's session is still open";
    EXPECT_FALSE(bindings[1].closed);
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "ctrl+alt+k");
    EXPECT_FALSE(driver_.present("//*[contains(normalize-space(), '" + kCommand + "')]"))
        << "the dialog offers the command while the shortcut works";

    // The new session's shortcut works.
    ASSERT_TRUE(portal_->press());
    driver_.switch_to_label("quickask");
    EXPECT_TRUE(eventually([&] { return visibility() == "visible"; }));
    ASSERT_TRUE(portal_->press());
    EXPECT_TRUE(eventually([&] { return visibility() == "hidden"; }));

    driver_.switch_to_label("main");
    portal_->refuse_next_bind(2);
    apply("ctrl+alt+j");
    EXPECT_FALSE(driver_.wait_for("//*[normalize-space()='Não consegui registrar o atalho: o portal da área de "
                                  "trabalho recusou o pedido']")
                     .empty());
    EXPECT_FALSE(driver_.wait_for("//*[contains(normalize-space(), '" + kCommand + "')]").empty())
        << "the dialog does not name the command to bind instead";
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "ctrl+alt+k");
    EXPECT_FALSE(portal_->press()) << "a shortcut of the program is still bound after the refusal";
}

TEST_F(Wayland, WithoutAPortalTheStartWarnsOnceAndTheSettingsDialogNamesTheCommand) {
    start(false);
    const std::string warning =
        "aviso: atalho global indisponível (Não consegui registrar o atalho: não há portal da área de trabalho "
        "nesta sessão)\n";
    ASSERT_TRUE(eventually([&] { return standard_error().find(warning) != std::string::npos; }))
        << standard_error();
    EXPECT_EQ(count_of(standard_error(), "aviso:"), 1u) << standard_error();
    sign_in();
    open_settings();
    EXPECT_FALSE(driver_.wait_for("//*[contains(normalize-space(), '" + kCommand + "')]").empty())
        << "the dialog does not name the command to bind instead";
}

TEST_F(Wayland, TheCommandLineTogglesTheRunningProgramsWindows) {
    start(false);
    const std::string program = VELUNOR_BINARY;
    blur_prompt();
    ASSERT_EQ(std::system((program + " --quick-ask").c_str()), 0);
    EXPECT_TRUE(eventually([&] { return prompt_active(); })) << "the prompt never took the focus: " << visibility();
    ASSERT_EQ(std::system((program + " --quick-ask").c_str()), 0);
    EXPECT_TRUE(eventually([&] { return visibility() == "hidden"; }));

    driver_.switch_to_label("main");
    ASSERT_EQ(driver_.invoke("plugin:window|hide")["ok"], true);
    ASSERT_TRUE(eventually([&] { return visibility() == "hidden"; }));
    ASSERT_EQ(std::system((program + " --show").c_str()), 0);
    EXPECT_TRUE(eventually([&] { return visibility() == "visible"; }));
}

}  // namespace
}  // namespace velunor::e2e
