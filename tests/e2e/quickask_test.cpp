// The quick-ask window and the settings dialog on the real program against the substitute
// service: the global shortcut brings the prompt up focused, a question streams its answer in
// place and is handed over to the main window; the settings dialog moves the shortcut and
// switches start at login.
//
// With VELUNOR_SCREENSHOT_DIR set, the tests also leave pictures of the quick-ask window
// (collapsed and expanded) and of the settings dialog there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "signed_in.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void press(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0) << keys;
}

long long wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const std::string kPrompt = "input[aria-label='Pergunta']";
// WebDriver key codes: Enter; End, then Backspace enough times to empty a short field.
const std::string kEnter = "\xee\x80\x87";
const std::string kEmpty = [] {
    std::string keys = "\xee\x80\x90";
    for (int i = 0; i < 40; ++i) keys += "\xee\x80\x83";
    return keys;
}();

class QuickAsk : public SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        sign_in();
        ASSERT_FALSE(driver_.wait_for("//nav").empty()) << "never signed in";
    }

    std::string visibility(const std::string& label) {
        driver_.switch_to_label(label);
        return driver_.execute("return document.visibilityState");
    }
    bool becomes(const std::string& label, const std::string& state) {
        return eventually([&] { return visibility(label) == state; });
    }
    bool stays(const std::string& label, const std::string& state) {
        std::this_thread::sleep_for(600ms);
        return visibility(label) == state;
    }

    // A picture of one window, cut from the screen, when pictures were asked for.
    void screenshot(const std::string& label, const std::string& name) {
        const char* dir = std::getenv("VELUNOR_SCREENSHOT_DIR");
        if (!dir) return;
        driver_.switch_to_label(label);
        const Json r = driver_.window_rect();
        const std::string crop = std::to_string(r["width"].get<int>() + 40) + "x" +
                                 std::to_string(r["height"].get<int>() + 40) + "+" +
                                 std::to_string(std::max(0, r["x"].get<int>() - 20)) + "+" +
                                 std::to_string(std::max(0, r["y"].get<int>() - 20));
        std::this_thread::sleep_for(300ms);  // the last frame on screen
        const std::string command = "import -window root -crop " + crop + " " + (fs::path(dir) / name).string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(QuickAsk, TheShortcutBringsUpTheFocusedPromptAndTheAnswerGoesOnInTheMainWindow) {
    // The prompt records when it takes the keyboard focus, on the desktop's clock.
    driver_.switch_to_label("quickask");
    ASSERT_FALSE(driver_.wait_for(kPrompt).empty());
    driver_.execute(
        "const input = document.querySelector(\"" + kPrompt + "\");"
        "window.__focusedAt = 0;"
        "input.addEventListener('focus', () => { window.__focusedAt = Date.now(); });");

    std::vector<long long> delays;
    for (int round = 0; round < 5; ++round) {
        driver_.switch_to_label("quickask");
        driver_.execute("window.__focusedAt = 0; document.activeElement?.blur();");
        const long long pressed = wall_clock_ms();
        press("ctrl+shift+space");
        ASSERT_TRUE(eventually([&] {
            return driver_.execute("return window.__focusedAt > 0 && document.hasFocus() && "
                                   "document.activeElement?.getAttribute('aria-label') === 'Pergunta'") == true;
        })) << "the prompt never took the focus: "
             << driver_.execute("return [document.visibilityState, window.__focusedAt, document.hasFocus(), "
                                "document.activeElement?.outerHTML.slice(0, 80)]");
        delays.push_back(driver_.execute("return window.__focusedAt").get<long long>() - pressed);
        press("ctrl+shift+space");
        ASSERT_TRUE(becomes("quickask", "hidden"));
    }
    std::sort(delays.begin(), delays.end());
    const std::string median = std::to_string(delays[delays.size() / 2]);
    RecordProperty("shortcut_to_focused_prompt_ms_median", median);
    std::printf("shortcut to focused prompt: median %s ms of %zu presses (xdotool's own start included)\n",
                median.c_str(), delays.size());

    press("ctrl+shift+space");
    ASSERT_TRUE(becomes("quickask", "visible"));
    screenshot("quickask", "quickask-collapsed.png");
    driver_.switch_to_label("quickask");
    driver_.type_into(kPrompt, "Qual a capital do Brasil?" + kEnter);
    ASSERT_TRUE(eventually(
        [&] {
            return driver_.execute("const a = document.querySelector('.prose-v');"
                                   "return !!a && a.textContent.length > 20 && "
                                   "!document.body.textContent.includes('gerando...')") == true;
        },
        30s))
        << "no answer streamed into the panel";
    EXPECT_EQ(driver_.window_rect()["height"], 460);
    EXPECT_EQ(driver_.execute("return document.querySelector(\"" + kPrompt + "\").value"), "");
    screenshot("quickask", "quickask-expanded.png");

    driver_.click_element("//button[normalize-space()='Continuar no app']");
    EXPECT_TRUE(becomes("quickask", "hidden"));
    EXPECT_TRUE(becomes("main", "visible"));
    driver_.switch_to_label("main");
    EXPECT_FALSE(driver_.wait_for("//main[@aria-label='Conversa']//li[normalize-space()='Qual a capital do Brasil?']").empty())
        << "the main window did not open the handed-over conversation";
    driver_.switch_to_label("quickask");
    EXPECT_EQ(driver_.window_rect()["height"], 92);
}

// Escape sends the prompt away while the key is still down, so the window never sees it come
// up; the next time, the first key pressed in the window was lost (the first letter of every
// later question). Typed as a person types, into the window the shortcut brought up.
TEST_F(QuickAsk, AQuestionTypedAfterEscapeKeepsItsFirstLetter) {
    const std::string value = "return document.querySelector(\"" + kPrompt + "\").value";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        press("ctrl+shift+space");
        ASSERT_TRUE(becomes("quickask", "visible"));
        ASSERT_TRUE(eventually([&] {
            return driver_.execute("return document.hasFocus() && "
                                   "document.activeElement?.getAttribute('aria-label') === 'Pergunta'") == true;
        }));
        ASSERT_EQ(std::system("xdotool type --delay 30 abc"), 0);
        EXPECT_TRUE(eventually([&] { return driver_.execute(value) == "abc"; })) << driver_.execute(value);
        press("Escape");
        ASSERT_TRUE(becomes("quickask", "hidden"));
    }
}

TEST_F(QuickAsk, TheSettingsDialogMovesTheShortcutAndSwitchesStartAtLogin) {
    driver_.click_element("//nav//button[@aria-label='Configurações']");
    ASSERT_FALSE(driver_.wait_for("//input[@value='ctrl+shift+space']").empty()) << "the shortcut was not loaded";
    screenshot("main", "settings-dialog.png");

    driver_.type_into("//input[@placeholder='ctrl+shift+space']", kEmpty + "  ctrl+alt+k ");
    driver_.click_element("//button[normalize-space()='Aplicar']");
    ASSERT_FALSE(driver_.wait_for("//*[normalize-space()='Atalho atualizado.']").empty());
    ASSERT_EQ(driver_.invoke("get_hotkey")["value"], "ctrl+alt+k");

    press("ctrl+alt+k");
    EXPECT_TRUE(becomes("quickask", "visible"));
    press("ctrl+alt+k");
    EXPECT_TRUE(becomes("quickask", "hidden"));
    press("ctrl+shift+space");
    EXPECT_TRUE(stays("quickask", "hidden")) << "the old shortcut still answers";

    const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / (VELUNOR_IDENTIFIER ".desktop");
    driver_.switch_to_label("main");
    const std::string box = "//label[contains(normalize-space(), 'Iniciar com o sistema')]//input";
    driver_.click_element(box);
    EXPECT_TRUE(eventually([&] { return fs::exists(entry); })) << entry;
    // The box turns on once the shell's answer reaches the page, a moment after the file exists.
    EXPECT_TRUE(eventually([&] {
        return driver_.execute("return document.evaluate(\"" + box +
                               "\", document, null, 9, null).singleNodeValue.checked") == true;
    }));
    driver_.click_element(box);
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); })) << entry;
}

}  // namespace
}  // namespace velunor::e2e
