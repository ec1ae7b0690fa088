// The real program as a screen reader and a keyboard user meet it, over AT-SPI: every screen's
// tree names each control; and one session driven by key presses alone (xdotool, no pointer,
// no WebDriver): sign in, a new conversation, a message and its answer, the settings dialog
// opened and closed, the views by their shortcuts, and the zoom, kept across a restart.
//
// With VELUNOR_A11Y_OUTLINE set, the walks print the main window's tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "accessibility.h"
#include "desktop.h"
#include "eventually.h"
#include "service_process.h"
#include "signed_in.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The arguments go to a shell, so quoting is the caller's business. ASSERT_EQ returns from this
// helper alone: the test is marked as failed, but the caller carries on with its next step.
void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}
// Takes xdotool key names: a plus sign joins keys held together ("ctrl+a"), a space separates
// presses made one after another ("Tab Return").
void press(const std::string& keys) { xdotool("key --delay 80 " + keys); }
// The text sits between single quotes for the shell, so it must not contain a single quote itself.
// The keys go to whatever has the focus, which is why the tests wait for a focus before typing.
void type(const std::string& text) { xdotool("type --delay 25 '" + text + "'"); }

// The cast is needed because Found converts to bool explicitly, which a return statement does not
// do by itself.
bool has(const A11yNode& tree, const std::string& role, const std::string& name) {
    return static_cast<bool>(find(tree, role, name));
}

// False when nothing has the focus. The name compared is that of the deepest focused node, so a
// focused window or document around the control does not get in the way.
bool focus_is(const A11yNode& tree, const std::string& name) {
    const A11yNode* f = focused(tree);
    return f && f->name == name;
}

// Looks at the ancestors' roles and not at the node's own. A Found without ancestors gives false,
// so one check covers both a missing node and a misplaced one.
bool inside(const Found& found, const std::string& role) {
    return std::find(found.ancestors.begin(), found.ancestors.end(), role) != found.ancestors.end();
}

// The frame (window) with this title.
const A11yNode* window(const A11yNode& tree, const std::string& title) {
    // Null when there is no such window. The pointer leads into `tree` and is good only as long as
    // that snapshot lives.
    return find(tree, "frame", title).node;
}

void print_outline(const std::string& screen, const A11yNode& tree) {
    // Being set is enough: the variable's value is not looked at, so an empty one switches the
    // printing on too.
    if (std::getenv("VELUNOR_A11Y_OUTLINE")) std::printf("---- %s\n%s", screen.c_str(), outline(tree).c_str());
}

// Walks the tree as it is once `ready` holds and checks that every control has a name.
class Walk : public SignedInTest {
protected:
    // A value is returned, which rules out the ASSERT macros. When the screen never shows, the
    // failure is recorded and an empty node returned, so the test goes on and its later searches
    // run on a tree without children.
    A11yNode screen(const std::string& what, const std::function<bool(const A11yNode&)>& ready) {
        auto tree = a11y_.wait_for(ready);
        if (!tree) {
            ADD_FAILURE() << what << " never showed in the accessibility tree:\n"
                          << (a11y_.snapshot() ? outline(*a11y_.snapshot()) : "(no application)");
            return {};
        }
        print_outline(what, *tree);
        // Compared with an empty list, rather than tested for emptiness, so that a failure prints
        // the path of roles to each nameless control.
        EXPECT_EQ(unnamed_controls(*tree), std::vector<std::string>{}) << what;
        return *tree;
    }

    AccessibleProgram a11y_;
};

TEST_F(Walk, TheSignInScreenAndTheAccountViewsNameEveryControl) {
    // The password field has a role of its own, "password text", so looking for it as an "entry"
    // would not find it.
    screen("sign-in", [](const A11yNode& t) { return has(t, "entry", "E-mail") && has(t, "password text", "Senha"); });
    // The address field has to be brought up first, since the sign-in below types the service's
    // address into it.
    driver_.click_element("//button[normalize-space()='Configurações avançadas']");
    screen("sign-in, advanced", [](const A11yNode& t) { return has(t, "entry", "URL da API"); });

    driver_.type_into("input[type=url]", service_.url());
    driver_.type_into("input[type=email]", "demo@velunor.com.br");
    driver_.type_into("input[type=password]", "velunor-demo");
    driver_.click_element("button[type=submit]");
    const A11yNode home = screen("home", [](const A11yNode& t) { return has(t, "push button", "Ver uso detalhado"); });
    const Found rail = find(home, [](const A11yNode& n) { return n.xml_role == "navigation"; });
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->name, "Navegação principal");
    // Searched under the rail's node and not in the whole tree, so a button of the same name
    // elsewhere in the window does not count. The node belongs to `home`, which must outlive these
    // searches.
    for (const char* view : {"Início", "Chat", "Uso", "Chaves", "Governança", "Configurações"}) {
        EXPECT_TRUE(has(*rail.node, "push button", view)) << view;
    }
    EXPECT_TRUE(find(home, [](const A11yNode& n) { return n.xml_role == "main"; }));

    driver_.click_element("//nav//button[@aria-label='Uso']");
    screen("usage", [](const A11yNode& t) { return has(t, "push button", "Próxima"); });

    driver_.click_element("//nav//button[@aria-label='Chaves']");
    screen("keys", [](const A11yNode& t) { return has(t, "entry", "Rótulo da chave"); });
    driver_.click_element("//button[normalize-space()='Gerar chave']");
    driver_.click_element("//button[@title='Definir teto semanal do funcionário']");
    // Both clicks are awaited together: the cap's editor and the new key's landmark must be in the
    // same snapshot, so that one check covers the controls of both.
    screen("keys, a new key and a cap being set", [](const A11yNode& t) {
        return has(t, "push button", "Salvar teto") && has(t, "landmark", "Chave criada");
    });

    driver_.click_element("//nav//button[@aria-label='Governança']");
    screen("governance", [](const A11yNode& t) { return has(t, "push button", "Salvar regras"); });
    driver_.click_element("//label[contains(., 'Regras de modelo')]//input");
    driver_.click_element("//select/option[@value='allowlist']");
    driver_.click_element("//button[@aria-expanded='false']");
    screen("governance, a list open", [](const A11yNode& t) {
        // One check box would prove little, as the input clicked under "Regras de modelo" may
        // account for it. A second one shows that the list's own entries have reached the tree.
        return find_all(t, [](const A11yNode& n) { return n.role == "check box"; }).size() > 1;
    });
}

TEST_F(Walk, TheChatTheConsentAndTheSettingsDialogsNameEveryControl) {
    sign_in();
    ASSERT_FALSE(driver_.wait_for("//nav").empty());
    driver_.click_element("//nav//button[@aria-label='Chat']");
    // The three bytes at the end are U+E007 in UTF-8, WebDriver's code for the Enter key, so the
    // message is typed and sent in one call.
    driver_.type_into("textarea[aria-label=Mensagem]", "Como faço para ler um arquivo CSV em Python?\xee\x80\x87");
    // The announcer is given the answer once the frame that shows its end has been painted.
    const A11yNode chat = screen("chat with an answer, announced", [](const A11yNode& t) {
        // "Enviar" and "Copiar" show that the answer has ended; the log's last child is the
        // announcer, which must hold text as well. The children are tested for emptiness first
        // because back() on an empty vector is undefined.
        const Found log = find(t, "log", "Mensagens");
        return has(t, "push button", "Enviar") && has(t, "push button", "Copiar") && log &&
               !log->children.empty() && !log->children.back().text.empty();
    });
    const Found log = find(chat, "log", "Mensagens");
    ASSERT_TRUE(log) << outline(chat);
    EXPECT_TRUE(inside(find(chat, "push button", "Copiar"), "log")) << "the finished answer is not in the log";
    // The log reads nothing by itself; its announcer was given the finished answer as drawn.
    ASSERT_FALSE(log->children.empty());
    // rfind with position 0 can match at the very start only, so this is a test for a prefix. A
    // prefix is enough, and a whole answer could not be compared here: a node's text is cut at 200
    // characters.
    EXPECT_EQ(log->children.back().text.rfind("Como faço para ler um arquivo CSV em Python", 0), 0u)
        << "the announcer holds: " << log->children.back().text;
    EXPECT_TRUE(find(chat, [](const A11yNode& n) { return n.xml_role == "main" && n.name == "Conversa"; }));
    // The side region and the list inside the page share the name "Conversas"; the ARIA role tells
    // the first, the AT-SPI role the second.
    EXPECT_TRUE(find(chat, [](const A11yNode& n) { return n.xml_role == "complementary" && n.name == "Conversas"; }));
    EXPECT_TRUE(has(chat, "list", "Conversas")) << "the conversation list is not a list";

    // The consent dialog: a model that cannot read the file, the file dropped from another program.
    driver_.click_element("//button[normalize-space()='+ Nova conversa']");
    driver_.click_element("//select[@aria-label='Modelo']/option[@value='cerrado/ipe-70b']");
    const std::string pdf = std::string(std::getenv("HOME")) + "/relatorio.pdf";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the drop hands its path to the program.
    std::ofstream(pdf) << "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
    const Json rect = driver_.window_rect();
    // Drops at the window's centre in screen coordinates: a window at x 100 that is 800 wide gives
    // 100 + 400 = 500.
    ASSERT_TRUE(drop_files({pdf}, rect["x"].get<int>() + rect["width"].get<int>() / 2,
                           rect["y"].get<int>() + rect["height"].get<int>() / 2));
    ASSERT_FALSE(driver_.wait_for("//li[contains(., 'relatorio.pdf')]").empty());
    screen("chat with an attachment", [](const A11yNode& t) { return has(t, "push button", "Remover anexo"); });
    driver_.type_into("textarea[aria-label=Mensagem]", "Resuma o anexo\xee\x80\x87");
    const A11yNode consent = screen("consent dialog", [](const A11yNode& t) {
        return has(t, "dialog", "Processar anexo com outro modelo?");
    });
    // With the focus on Cancelar, an Enter pressed without reading does not send the file to
    // another model.
    EXPECT_TRUE(focus_is(consent, "Cancelar")) << "the focus did not start on Cancelar";
    driver_.click_element("//button[normalize-space()='Cancelar']");
    const A11yNode cancelled = screen("the banner", [](const A11yNode& t) {
        return find(t, [](const A11yNode& n) { return n.xml_role == "alert"; }).node != nullptr;
    });
    EXPECT_NE(text_under(*find(cancelled, [](const A11yNode& n) { return n.xml_role == "alert"; }).node)
                  .find("Envio cancelado"),
              std::string::npos);

    driver_.click_element("//nav//button[@aria-label='Configurações']");
    const A11yNode settings = screen("settings dialog", [](const A11yNode& t) { return has(t, "dialog", "Configurações"); });
    EXPECT_TRUE(has(settings, "push button", "Fechar"));
    EXPECT_TRUE(has(settings, "check box", "Iniciar com o sistema"));
    EXPECT_TRUE(find(settings, [](const A11yNode& n) { return n.name == "Atalhos de teclado"; }));
}

TEST_F(Walk, TheQuickAskWindowNamesEveryControlAndGrowsWithItsZoomedPage) {
    sign_in();
    ASSERT_FALSE(driver_.wait_for("//nav").empty());
    // Sent to the desktop and not through WebDriver, since the shortcut is a global one and its
    // window is not yet the one being driven.
    press("ctrl+shift+space");
    screen("quick ask", [](const A11yNode& t) {
        // A snapshot holds all the program's windows, so the search is narrowed to the prompt's
        // frame; the main window's controls cannot satisfy the condition.
        const A11yNode* w = window(t, "Velunor — Pergunta rápida");
        return w && has(*w, "entry", "Pergunta");
    });
    // From here on the driver's calls, window_rect() among them, concern the prompt's window.
    driver_.switch_to_label("quickask");
    driver_.type_into("input[aria-label='Pergunta']", "Qual a capital do Brasil?\xee\x80\x87");
    screen("quick ask with an answer", [](const A11yNode& t) {
        const A11yNode* w = window(t, "Velunor — Pergunta rápida");
        return w && has(*w, "push button", "Continuar no app") && has(*w, "push button", "Nova pergunta");
    });

    // The prompt's window cannot be resized by hand: it grows with its page.
    const Json before = driver_.window_rect();
    press("ctrl+plus");
    // The window grows some time after the key press, so its height is awaited before the exact
    // sizes are read.
    ASSERT_TRUE(eventually([&] { return driver_.window_rect()["height"].get<int>() > before["height"].get<int>(); }));
    // One zoom step is a factor of 1.1, rounded to whole pixels: a height of 333 becomes 366.3,
    // hence 366.
    EXPECT_EQ(driver_.window_rect()["height"].get<int>(), std::lround(before["height"].get<int>() * 1.1));
    EXPECT_EQ(driver_.window_rect()["width"].get<int>(), std::lround(before["width"].get<int>() * 1.1));
    // innerWidth counts the page's own pixels: a window 600 wide grows to 660, and 660 at a scale
    // of 1.1 is 600 again.
    EXPECT_EQ(driver_.execute("return window.innerWidth"), before["width"].get<int>())
        << "the page's own width changed: the window did not grow with it";
}

// The program started as a user starts it, without WebDriver.
class Program {
public:
    Program() { start(); }
    ~Program() { stop(); }
    // Returns at once, without waiting for a window; the test waits on the accessibility tree
    // instead. A running program must be stopped first, or its process id would be overwritten and
    // lost.
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            // Done in the child, so the program's output is dropped while the test's own stays
            // visible.
            freopen("/dev/null", "w", stdout);
            execl(VELUNOR_BINARY, VELUNOR_BINARY, static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and the buffered output
            // that the child inherited from the test process.
            _exit(127);
        }
    }
    // Stops it the polite way, as the session's end does: the window state is saved.
    void stop() {
        // Lets the destructor follow a stop() made by the test. It also covers a failed fork:
        // kill() with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits for the process to end, so whatever it writes on its way out is on disk when this
        // returns.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Has no driver, so the tree is the one view of the program. The service is a member and the
// program a local of the test, so the service outlives it.
class KeyboardAlone : public testing::Test {
protected:
    // Waits until the condition holds, naming `what` and showing the tree when it never does.
    A11yNode until(const std::string& what, const std::function<bool(const A11yNode&)>& condition, int seconds = 30) {
        auto tree = a11y_.wait_for(condition, seconds);
        if (tree) return *tree;
        const auto now = a11y_.snapshot();
        ADD_FAILURE() << what << "; the tree:\n" << (now ? outline(*now) : "(no application)");
        // Throws where Walk's screen() goes on: further key presses would land in an unknown
        // place. GoogleTest reports the exception, and unwinding the test stops the program.
        throw std::runtime_error(what);
    }

    // The width is in screen pixels, so it follows the page's zoom. A missing button gives 0,
    // which never passes for a wider one.
    static int rail_button_width(const A11yNode& tree) {
        const Found button = find(tree, "push button", "Início");
        return button ? button->width : 0;
    }

    ServiceProcess service_{VELUNOR_DEVSERVICE};
    AccessibleProgram a11y_;
};

TEST_F(KeyboardAlone, SignsInChatsOpensTheSettingsMovesBetweenViewsAndZooms) {
    Program program;
    // A longer wait than the usual 30 seconds, as it includes the program's start.
    until("the e-mail field has the focus", [](const A11yNode& t) { return focus_is(t, "E-mail"); }, 60);
    type("demo@velunor.com.br");
    press("Tab");
    type("velunor-demo");
    press("Tab Return");  // "Configurações avançadas" shows the address field
    until("the address field has the focus", [](const A11yNode& t) { return focus_is(t, "URL da API"); });
    // Selects what the field already holds, so that the typed address replaces it instead of being
    // added to it.
    press("ctrl+a");
    type(service_.url());
    press("Return");
    until("signed in", [](const A11yNode& t) { return has(t, "push button", "Início"); });

    press("ctrl+n");
    until("a new conversation's text box has the focus", [](const A11yNode& t) { return focus_is(t, "Mensagem"); });
    type("Qual a capital do Brasil?");
    press("Return");
    const A11yNode answered = until("the answer is in the log", [](const A11yNode& t) {
        const Found log = find(t, "log", "Mensagens");
        // Two list items are the question and its answer; "Enviar" being back tells that the
        // answer has ended.
        return log && find_all(*log.node, [](const A11yNode& n) { return n.role == "list item"; }).size() >= 2 &&
               has(t, "push button", "Enviar");
    });
    EXPECT_NE(text_under(*find(answered, "log", "Mensagens").node).find("Qual a capital do Brasil?"), std::string::npos);

    press("ctrl+comma");
    until("the settings dialog has the focus", [](const A11yNode& t) {
        return has(t, "dialog", "Configurações") && focus_is(t, "Atalho global da pergunta rápida");
    });
    // More presses than the dialog has controls: the focus goes round inside it.
    press("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
    const A11yNode tabbed = until("the focus settles", [](const A11yNode& t) { return focused(t) != nullptr; });
    const A11yNode* now = focused(tabbed);
    // focused() gives a bare node, so the same node is searched again by its address to learn its
    // ancestors. This works because both calls walk the same `tabbed`; a copy would have other
    // addresses.
    EXPECT_TRUE(inside(find(tabbed, [&](const A11yNode& n) { return &n == now; }), "dialog"))
        << "the focus left the dialog for " << now->role << " '" << now->name << "'";
    press("Escape");
    until("the dialog closed and the text box has the focus again", [](const A11yNode& t) {
        return !has(t, "dialog", "Configurações") && focus_is(t, "Mensagem");
    });

    // The heading and the rail's button can differ: Ctrl+4 shows "API Keys" and focuses "Chaves".
    // The chat has an empty heading here and is recognised by its log instead.
    for (const auto& [digit, heading, button] : {std::tuple{"3", "Uso", "Uso"}, std::tuple{"4", "API Keys", "Chaves"},
                                                 std::tuple{"5", "Governança", "Governança"}, std::tuple{"2", "", "Chat"}}) {
        press(std::string("ctrl+") + digit);
        until(std::string("Ctrl+") + digit + " shows " + button, [&](const A11yNode& t) {
            return focus_is(t, button) && (std::string(heading).empty() ? has(t, "log", "Mensagens") : has(t, "heading", heading));
        });
    }
    press("ctrl+1");
    const A11yNode home = until("Ctrl+1 shows the home view", [](const A11yNode& t) {
        return focus_is(t, "Início") && has(t, "push button", "Ver uso detalhado");
    });

    const int width = rail_button_width(home);
    // A width of 0 would let any later width pass as larger.
    ASSERT_GT(width, 0);
    press("ctrl+plus");
    until("Ctrl+plus scales the page", [&](const A11yNode& t) { return rail_button_width(t) > width; });

    // Has to come before the file is read, since the window state is saved as the program ends.
    program.stop();
    const fs::path state = fs::path(std::getenv("XDG_DATA_HOME")) / VELUNOR_IDENTIFIER / ".window-state.json";
    std::ifstream file(state);
    // With exceptions off, a missing or malformed file gives a discarded value, which is no
    // object, so the next line fails with the path.
    const auto saved = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(saved.is_object()) << state;
    EXPECT_DOUBLE_EQ(saved["main"].value("zoom", 0.0), 1.1);

    program.start();
    // Measured against the width from before the zoom. The home view must come up without another
    // sign-in, so the session has to survive the restart too.
    until("the page keeps its scale after a restart", [&](const A11yNode& t) {
        return has(t, "push button", "Ver uso detalhado") && rail_button_width(t) > width;
    }, 60);
    press("ctrl+0");
    // Exactly the first width, not merely a smaller one.
    until("Ctrl+0 gives the page its own size back", [&](const A11yNode& t) { return rail_button_width(t) == width; });
}

}  // namespace
}  // namespace velunor::e2e
