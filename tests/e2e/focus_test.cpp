// The keyboard focus under a window manager that prevents focus stealing (Metacity, in the
// Xvfb display of tests/support/with-desktop --display metacity). Before each press another
// program's window has the focus and has just been typed in, as a person's terminal would; each
// way in then has to bring its window up with the focus, so that what the person types next
// lands in the program: the global shortcut, the tray's "Pergunta rápida", the tray's left click
// and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "status_notifier_host.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 10;
const std::string kPrompt = "input[aria-label='Pergunta']";

void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Another program with a text field at the bottom-left corner of the screen, the one a person
// was typing in before reaching for the program.
class TypingTarget {
public:
    TypingTarget() : file_(fs::path(std::getenv("HOME")) / "typed-elsewhere.txt") {
        pipe_ = popen((std::string(VELUNOR_DESKTOP_TOOL) + " typing-target " + file_.string()).c_str(), "w");
        // "ready" goes to the tool's standard output, which is this test's: wait for the window instead.
        ready_ = eventually([] { return output_of("xdotool search --name 'desktop_tool typing target'") != ""; }, 20s);
    }
    ~TypingTarget() {
        if (pipe_) pclose(pipe_);
    }
    bool ready() const { return ready_; }

    // Clicks into the field and types there, so that this program is the last one the person used.
    // Waits until the field holds what was typed.
    void use() {
        const std::size_t before = typed().size();
        xdotool("mousemove 200 1020 click 1");
        // A text field taking the focus may select what it holds, which typing would replace.
        xdotool("key End");
        xdotool("type --delay 20 ab");
        EXPECT_TRUE(eventually([&] { return typed().size() >= before + 2; }, 5s))
            << "the other program did not take the typing: \"" << typed() << "\"";
    }
    std::string typed() const { return read_file(file_); }

private:
    fs::path file_;
    FILE* pipe_ = nullptr;
    bool ready_ = false;
};

std::string active_window_name() { return output_of("xdotool getactivewindow getwindowname 2>/dev/null"); }

class Focus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(target_.ready()) << "the other program's window did not come up";
        driver_.start_program(VELUNOR_BINARY);
        // Learns both windows' handles now: switching the driver to a window focuses it.
        driver_.switch_to_label("main");
        driver_.switch_to_label("quickask");
        ASSERT_FALSE(driver_.wait_for(kPrompt).empty());
    }

    // Whether the page of the window the driver is on has the focus, and on which element.
    bool prompt_focused() {
        return driver_.execute("return document.hasFocus() && "
                               "document.activeElement?.getAttribute('aria-label') === 'Pergunta'") == true;
    }
    std::string prompt_text() { return driver_.execute("return document.querySelector(\"" + kPrompt + "\").value"); }
    bool quickask_hidden() {
        return eventually([&] { return driver_.execute("return document.visibilityState") == "hidden"; });
    }

    // One round: the other program in use, `bring_up` brings the quick-ask window up, the person
    // types. The text must land in the prompt, never in the other program.
    void type_into_quickask(int round, const std::function<void()>& bring_up, std::vector<long long>& delays) {
        SCOPED_TRACE("round " + std::to_string(round));
        target_.use();
        // The quick-ask window hides itself when it loses the focus to the other program.
        ASSERT_TRUE(quickask_hidden()) << "the quick-ask window stayed up while another program had the focus";
        const std::string before = target_.typed();
        const long long asked = now_ms();
        bring_up();
        ASSERT_TRUE(eventually([&] { return prompt_focused(); }, 10s))
            << "the prompt never took the focus; the active window is \"" << active_window_name() << "\"";
        delays.push_back(now_ms() - asked);
        const std::string text = "rodada" + std::to_string(round);
        xdotool("type --delay 20 " + text);
        EXPECT_TRUE(eventually([&] { return prompt_text() == text; }, 5s)) << "the prompt holds \"" << prompt_text() << "\"";
        EXPECT_EQ(target_.typed(), before) << "the typing went to the other program";
    }

    static std::string median(std::vector<long long> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? "-" : std::to_string(values[values.size() / 2]);
    }

    TypingTarget target_;
    WebDriver driver_;
};

TEST_F(Focus, EveryPressOfTheShortcutPutsTheTypingInThePrompt) {
    std::vector<long long> delays;
    for (int round = 1; round <= kRounds; ++round) {
        type_into_quickask(round, [] { xdotool("key ctrl+shift+space"); }, delays);
        if (HasFatalFailure()) return;
    }
    RecordProperty("shortcut_to_focused_prompt_ms_median", median(delays));
    std::printf("under Metacity, shortcut to focused prompt: median %s ms of %d presses (xdotool's own start included)\n",
                median(delays).c_str(), kRounds);
}

TEST_F(Focus, TheCommandLineBringsUpTheFocusedPromptWithAndWithoutAStartupId) {
    std::vector<long long> delays;
    for (int round = 1; round <= 4; ++round) {
        // A launcher that starts a command for a key passes the key press's time in the startup
        // id; a command typed in a terminal has none.
        const bool with_id = round % 2 == 1;
        type_into_quickask(round, [&] {
            std::string command = std::string(VELUNOR_BINARY) + " --quick-ask";
            if (with_id) command = "DESKTOP_STARTUP_ID=velunor-test-" + std::to_string(round) + "_TIME" +
                                   output_of(std::string(VELUNOR_DESKTOP_TOOL) + " server-time") + " " + command;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }, delays);
        if (HasFatalFailure()) return;
    }
}

class TrayFocus : public Focus {
protected:
    StatusNotifierHost host_;  // on the bus before the program starts
};

TEST_F(TrayFocus, EveryPerguntaRapidaFromTheMenuPutsTheTypingInThePrompt) {
    ASSERT_TRUE(host_.wait_for_item());
    std::vector<long long> delays;
    for (int round = 1; round <= kRounds; ++round) {
        // A panel passes the time of the click that chose the item.
        type_into_quickask(round, [&] {
            const auto time = static_cast<std::uint32_t>(std::stoul(output_of(std::string(VELUNOR_DESKTOP_TOOL) + " server-time")));
            ASSERT_TRUE(host_.click("Pergunta rápida", time));
        }, delays);
        if (HasFatalFailure()) return;
    }
}

TEST_F(TrayFocus, EveryLeftClickShowsTheMainWindowWithTheFocus) {
    ASSERT_TRUE(host_.wait_for_item());
    driver_.switch_to_label("main");
    // Typing goes to the field that had the focus when the window was hidden.
    ASSERT_FALSE(driver_.wait_for("input[type=email]").empty());
    driver_.click("input[type=email]");
    const auto email = [&] { return driver_.execute("return document.querySelector('input[type=email]').value").get<std::string>(); };
    std::string expected;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(driver_.invoke("plugin:window|hide")["ok"], true);
        ASSERT_TRUE(eventually([&] { return driver_.execute("return document.visibilityState") == "hidden"; }));
        target_.use();
        const std::string before = target_.typed();
        // A StatusNotifierItem's Activate carries no time.
        host_.activate();
        ASSERT_TRUE(eventually([&] {
            return driver_.execute("return document.visibilityState === 'visible' && document.hasFocus()") == true;
        }, 10s)) << "the main window never took the focus; the active window is \"" << active_window_name() << "\"";
        const std::string text = "r" + std::to_string(round);
        xdotool("type --delay 20 " + text);
        expected += text;
        EXPECT_TRUE(eventually([&] { return email() == expected; }, 5s)) << "the field holds \"" << email() << "\"";
        EXPECT_EQ(target_.typed(), before) << "the typing went to the other program";
    }
}

}  // namespace
}  // namespace velunor::e2e
