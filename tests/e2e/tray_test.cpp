// The tray, the quick-ask window, the global shortcut and start at login on the real program,
// in a private desktop with a small StatusNotifier host on its private session bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "close_request.h"
#include "eventually.h"
#include "status_notifier_host.h"
#include "webdriver.h"

// After httplib: Xlib defines macros (Success, None, Status) that would break its declarations.
#include <X11/Xlib.h>

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string program() { return VELUNOR_BINARY; }

// XDG_DATA_HOME must be set, as a path cannot be built from a null pointer.
fs::path data_dir() { return fs::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER; }

// A file that does not exist reads as an empty string, which lets tests poll for one the program
// has yet to write.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed assertion here returns from this helper alone: the test is marked failed but carries
// on.
void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// The program started directly, without WebDriver, its standard error kept in a file.
class Process {
public:
    // Forks, then points the child's standard error at the file before exec, so the program
    // inherits it. Mode "w" empties what an earlier test left there.
    Process() : stderr_file_(fs::path(std::getenv("HOME")) / "program-stderr.txt") {
        pid_ = fork();
        if (pid_ == 0) {
            FILE* err = std::freopen(stderr_file_.c_str(), "w", stderr);
            (void)err;
            execl(program().c_str(), program().c_str(), static_cast<char*>(nullptr));
            // Reached when exec fails. _exit skips the exit handlers and buffered output the child
            // copied from the test process.
            _exit(127);
        }
    }
    // Ends and reaps a program still running, so it does not outlive its test. Once wait_exit has
    // collected the status the pid may belong to another process, so no signal is sent.
    ~Process() {
        if (pid_ > 0 && !exit_status_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Polls without blocking and keeps the result, because a child can be reaped just once: a
    // later call returns the stored status. An exit(3) gives 3, an end by any signal gives 128,
    // and a timeout gives nullopt.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 15s) {
        eventually([&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return exit_status_.has_value();
        }, timeout);
        return exit_status_;
    }
    bool running() {
        int status = 0;
        return !exit_status_ && waitpid(pid_, &status, WNOHANG) == 0;
    }
    std::string standard_error() const { return read_file(stderr_file_); }

private:
    fs::path stderr_file_;
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

// Another program holding a key combination on the root window, with and without the locks.
class HeldCombination {
public:
    // A grab matches the exact modifier state, so one is needed for each mix of Caps Lock
    // (LockMask) and Num Lock (usually Mod2Mask). Control with Mod1 is 12, which gives grabs for
    // 12, 14, 28 and 30.
    HeldCombination(const char* key, unsigned modifiers) : display_(XOpenDisplay(nullptr), XCloseDisplay) {
        keycode_ = XKeysymToKeycode(display_.get(), XStringToKeysym(key));
        for (unsigned lock : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
            XGrabKey(display_.get(), keycode_, modifiers | lock, DefaultRootWindow(display_.get()), False,
                     GrabModeAsync, GrabModeAsync);
        }
        // Xlib buffers requests. Waiting for the server here means the combination is already held
        // when the constructor returns, before the program tries to take it.
        XSync(display_.get(), False);
    }

private:
    // Closing the display connection also releases its grabs, so the combination is held for this
    // object's lifetime.
    std::unique_ptr<Display, int (*)(Display*)> display_;
    KeyCode keycode_ = 0;
};

// Runs the program under WebDriver while the host plays the panel. Tests that need the process's
// own exit status start a Process instead and use just the host.
class Tray : public testing::Test {
protected:
    void start() {
        driver_.start_program(program());
        // A new program has new windows, so the remembered selection no longer counts. Without
        // this, a second start() in one test could skip the switch it needs.
        current_.clear();
    }
    // Tests switch windows through here so that current_ matches the driver; visibility() relies
    // on it to avoid needless switches.
    void select(const std::string& label) {
        driver_.switch_to_label(label);
        current_ = label;
    }

    // Switching the driver between windows may move the focus, and the quick-ask page hides its
    // window when it loses the focus: stay on the window already selected where possible.
    std::string visibility(const std::string& label) {
        if (label != current_) select(label);
        return driver_.execute("return document.visibilityState");
    }
    // The label of the window the driver is on, empty when none has been selected since start().
    std::string current_;
    // Leaves the driver on this window, so the script calls that follow run in its page.
    bool becomes(const std::string& label, const std::string& state) {
        return eventually([&] { return visibility(label) == state; });
    }

    // Declared before driver_, so it is also destroyed after it.
    StatusNotifierHost host_;  // on the bus before the program starts
    WebDriver driver_;
};

TEST_F(Tray, TheItemRegistersWithItsMenuAndALeftClickShowsTheMainWindow) {
    start();
    ASSERT_TRUE(host_.wait_for_item());
    g_autoptr(GVariant) tooltip = host_.item_property("ToolTip");
    ASSERT_TRUE(tooltip);
    const gchar* title = nullptr;
    // The tooltip is a structure of icon name, pixmaps, title and text, so the title is child 2.
    // "&s" borrows the string, which stays valid while tooltip lives.
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Velunor");
    g_autoptr(GVariant) pixmaps = host_.item_property("IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0, height = 0;
    // The null pointer skips the pixel data; just the size is wanted.
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, nullptr);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);

    const auto menu = host_.menu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].label, "Abrir o Velunor");
    EXPECT_EQ(menu[1].label, "Pergunta rápida");
    EXPECT_EQ(menu[2].type, "separator");
    EXPECT_EQ(menu[3].label, "Sair");

    select("main");
    // A mark on the page's window object, lost if the page is reloaded or created anew. Finding 7
    // at the end shows that closing hid the window and that both ways of opening it brought back
    // the same page.
    driver_.execute("window.__keptAlive = 7");
    ASSERT_TRUE(request_close("Velunor"));
    ASSERT_TRUE(becomes("main", "hidden"));
    host_.activate();
    EXPECT_TRUE(becomes("main", "visible"));
    ASSERT_TRUE(request_close("Velunor"));
    ASSERT_TRUE(becomes("main", "hidden"));
    ASSERT_TRUE(host_.click("Abrir o Velunor"));
    EXPECT_TRUE(becomes("main", "visible"));
    EXPECT_EQ(driver_.execute("return window.__keptAlive"), 7);
}

TEST_F(Tray, QuickAskFromTheMenuShowsThenHidesAndAnnouncesEachShowing) {
    start();
    ASSERT_TRUE(host_.wait_for_item());
    select("quickask");
    // The listener has to be in place before the first showing, or that event would go uncounted.
    // The count must then be 1 after the first showing and 2 after the second.
    driver_.execute("window.__focus = 0; window.__VELUNOR__.listen('quickask:focus', () => window.__focus++)");
    ASSERT_TRUE(host_.click("Pergunta rápida"));
    EXPECT_TRUE(becomes("quickask", "visible"));
    EXPECT_TRUE(eventually([&] { return driver_.execute("return window.__focus") == 1; }));
    const Json rect = driver_.window_rect();
    // Centred across the 1920 pixel wide screen: (1920 - 680) / 2 = 620.
    EXPECT_EQ(rect["x"], (1920 - 680) / 2);
    EXPECT_EQ(rect["y"], 194);
    ASSERT_TRUE(host_.click("Pergunta rápida"));
    EXPECT_TRUE(becomes("quickask", "hidden"));
    ASSERT_TRUE(host_.click("Pergunta rápida"));
    EXPECT_TRUE(becomes("quickask", "visible"));
    EXPECT_TRUE(eventually([&] { return driver_.execute("return window.__focus") == 2; }));
    // The page's own command hides the window too, besides the menu entry.
    EXPECT_EQ(driver_.invoke("hide_quickask"), Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_TRUE(becomes("quickask", "hidden"));
}

// Uses Process rather than the driver because it checks the exit status itself.
TEST_F(Tray, QuitEndsWithStatusZeroAndSavesOnlyTheMainWindow) {
    Process process;
    ASSERT_TRUE(host_.wait_for_item());
    // The quick-ask window is asked for before quitting, so its absence from the saved state is
    // not just because it was never called up.
    ASSERT_TRUE(host_.click("Pergunta rápida"));
    ASSERT_TRUE(host_.click("Sair"));
    EXPECT_EQ(process.wait_exit(), 0);
    // With exceptions off, a missing or broken file gives a discarded value, which the is_object
    // check reports as a failure.
    const Json state = Json::parse(read_file(data_dir() / ".window-state.json"), nullptr, false);
    ASSERT_TRUE(state.is_object()) << state;
    EXPECT_TRUE(state.contains("main"));
    EXPECT_FALSE(state.contains("quickask"));
}

TEST_F(Tray, TheMainWindowComesBackWhereItWasLeftInTheTray) {
    start();
    ASSERT_TRUE(host_.wait_for_item());
    select("main");
    // Away from the centre on purpose, so that a window centred again would be noticed.
    driver_.set_window_rect({{"x", 100}, {"y", 80}, {"width", 900}, {"height", 600}});
    ASSERT_TRUE(request_close("Velunor"));
    ASSERT_TRUE(becomes("main", "hidden"));

    // A second start shows it where it was, not centred again.
    EXPECT_EQ(std::system((program() + " >/dev/null 2>&1").c_str()), 0);
    // The second process has already ended with status 0 by now, so it is the first program's
    // window that has to reappear.
    ASSERT_TRUE(becomes("main", "visible"));
    Json rect = driver_.window_rect();
    EXPECT_EQ(rect["x"], 100);
    EXPECT_EQ(rect["y"], 80);

    // Hidden again, then "Sair": the place saved is where the user left it.
    ASSERT_TRUE(request_close("Velunor"));
    ASSERT_TRUE(becomes("main", "hidden"));
    ASSERT_TRUE(host_.click("Sair"));
    driver_.stop_program();
    const Json state = Json::parse(read_file(data_dir() / ".window-state.json"), nullptr, false);
    ASSERT_TRUE(state.contains("main")) << state;
    EXPECT_EQ(state["main"]["x"], 100);
    EXPECT_EQ(state["main"]["y"], 80);
    EXPECT_EQ(state["main"]["width"], 900);
    EXPECT_EQ(state["main"]["height"], 600);

    // The position and size now come from the saved file, as this is a new process.
    start();
    select("main");
    rect = driver_.window_rect();
    EXPECT_EQ(rect["x"], 100);
    EXPECT_EQ(rect["y"], 80);
    EXPECT_EQ(rect["width"], 900);
    EXPECT_EQ(rect["height"], 600);
}

TEST_F(Tray, TheStoredShortcutTogglesTheQuickAskWindow) {
    start();
    // Also moves the driver to the quick-ask window before it is shown, so that later checks need
    // no switch that could take its focus away.
    ASSERT_TRUE(becomes("quickask", "hidden"));
    xdotool("key ctrl+shift+space");
    EXPECT_TRUE(becomes("quickask", "visible"));
    xdotool("key ctrl+shift+space");
    EXPECT_TRUE(becomes("quickask", "hidden"));
}

// Goes through three cases in order: a valid text, an empty one that leaves the old shortcut
// working, and a combination held elsewhere that leaves none registered. Each step depends on the
// state the previous one left.
TEST_F(Tray, SetHotkeyKeepsTheTextAsTypedAndRefusesWhatItCannotHold) {
    start();
    select("main");
    EXPECT_EQ(driver_.invoke("get_hotkey"), Json({{"ok", true}, {"value", "ctrl+shift+space"}}));
    EXPECT_EQ(driver_.invoke("set_hotkey", {{"hotkey", "Ctrl + Alt + K"}}), Json({{"ok", true}, {"value", nullptr}}));
    // The file keeps the spaces and capitals as typed, while the key press below shows that the
    // text was still understood as a combination.
    EXPECT_EQ(Json::parse(read_file(data_dir() / "settings.json"))["hotkey"], "Ctrl + Alt + K");
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "Ctrl + Alt + K");
    xdotool("key ctrl+alt+k");
    EXPECT_TRUE(becomes("quickask", "visible"));
    select("main");

    const Json empty = driver_.invoke("set_hotkey", {{"hotkey", ""}});
    EXPECT_EQ(empty, Json({{"ok", false}, {"error", "Atalho inválido: o atalho está vazio"}}));
    xdotool("key ctrl+alt+k");  // the old shortcut still works
    EXPECT_TRUE(becomes("quickask", "hidden"));

    // Held from here to the end of the test, by a separate X connection.
    HeldCombination held("j", ControlMask | Mod1Mask);
    select("main");
    const Json refused = driver_.invoke("set_hotkey", {{"hotkey", "ctrl+alt+j"}});
    EXPECT_EQ(refused, Json({{"ok", false},
                             {"error", "Não consegui registrar o atalho: outro programa já usa essa combinação"}}));
    // The refused text is not stored: the setting still names the earlier shortcut even though it
    // is no longer registered.
    EXPECT_EQ(driver_.invoke("get_hotkey")["value"], "Ctrl + Alt + K");
    xdotool("key ctrl+alt+k");  // nothing is registered any more
    // The expected result is that nothing changes, so there is no event to wait for. The window is
    // hidden already and polling would pass at once; the pause gives an unwanted showing time to
    // happen.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(visibility("quickask"), "hidden");
}

// Needs neither host nor driver, so it is a plain test. The combination has to be held before the
// program starts, as the stored shortcut is registered at startup.
TEST(Shortcut, HeldByAnotherProgramTheStartWarnsOnOneLineAndGoesOn) {
    HeldCombination held("space", ControlMask | ShiftMask);
    Process process;
    EXPECT_TRUE(eventually([&] { return !process.standard_error().empty(); }));
    // Compares the whole output, so a second line or any other warning fails the test too.
    EXPECT_EQ(process.standard_error(),
              "aviso: atalho global indisponível (Não consegui registrar o atalho: outro programa já usa essa "
              "combinação)\n");
    // Gives the program time to end if the failed registration were fatal.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(process.running());
}

TEST_F(Tray, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    start();
    select("main");
    // The two literals are joined at compile time, so VELUNOR_IDENTIFIER must be a string literal.
    const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / (VELUNOR_IDENTIFIER ".desktop");
    EXPECT_EQ(driver_.invoke("plugin:autostart|is_enabled"), Json({{"ok", true}, {"value", false}}));
    EXPECT_EQ(driver_.invoke("plugin:autostart|enable"), Json({{"ok", true}, {"value", nullptr}}));
    // The entry holds the quoted path with symbolic links resolved, hence canonical() on the
    // expected side.
    EXPECT_NE(read_file(entry).find("Exec=\"" + fs::canonical(program()).string() + "\"\n"), std::string::npos)
        << read_file(entry);
    EXPECT_EQ(driver_.invoke("plugin:autostart|is_enabled")["value"], true);
    EXPECT_EQ(driver_.invoke("plugin:autostart|disable"), Json({{"ok", true}, {"value", nullptr}}));
    // Disabling deletes the entry instead of marking it as off.
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(driver_.invoke("plugin:autostart|is_enabled")["value"], false);
}

}  // namespace
}  // namespace velunor::e2e
