// A conversation taken out of the real program through the desktop's own dialogs, driven as a
// person drives them: "Exportar conversa" with a path typed into GTK's file chooser (no desktop
// portal on the test's bus, so GtkFileChooserNative shows GTK's dialog), to a folder that takes
// the file and to one that nobody, root included, may write; then "Imprimir conversa" to a PDF
// through GTK's print dialog and its "Print to File" printer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop.h"
#include "eventually.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kEnter = "\uE007";
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
constexpr const char* kMenu = "button[aria-label='Opções da conversa']";
// Markdown of every kind the renderer draws, with tabs, trailing spaces and a backslash at a
// line's end in its code: a file that holds them holds the answer as the service sent it, not as
// the page drew it.
const std::string kAnswer =
    "## Um programa em C\n\nO clássico, com *três* passos:\n\n1. incluir `stdio.h`;\n2. escrever `main`;\n"
    "3. compilar com `cc oi.c`.\n\n| Passo | Comando |\n|---|---|\n| compilar | `cc oi.c -o oi` |\n"
    "| rodar | `./oi` |\n\n```c\n#include <stdio.h>\n\nint main(void) {\n\tprintf(\"oi\\n\");  \n"
    "\treturn 0; \\\n}\n```\n\n> Dica: `-Wall` mostra os avisos.\n\nPronto.";

fs::path home() { return std::getenv("HOME"); }

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The one shown window titled `title` (an extended regular expression) has the keyboard: there is
// no window manager on the display to give it, as there would be on a desktop.
bool focus_window_titled(const std::string& title) {
    const std::string search = "xdotool search --onlyvisible --name '" + title + "'";
    return eventually([&] { return run(search + " >/dev/null") == 0; }, 20s) &&
           run(search + " windowfocus --sync") == 0;
}

class Export : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
        sign_in_through_form(driver_, service_.url());
        driver_.click_element("//nav//button[@aria-label='Chat']");
        ASSERT_FALSE(driver_.wait_for(kComposer).empty());
    }

    void choose(const std::string& entry) {
        driver_.click(kMenu);
        driver_.click_element("//*[@role='menuitem'][normalize-space()='" + entry + "']");
    }

    // Types `path` over the name GTK's save dialog proposes and saves.
    void save_as(const std::string& path) {
        ASSERT_TRUE(focus_window_titled("^Exportar conversa$")) << "no save dialog";
        ASSERT_EQ(run("xdotool key --delay 60 ctrl+a && xdotool type --delay 40 '" + path + "'"), 0);
        // The file name's completion settles before the dialog is asked to save.
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(run("xdotool key Return"), 0);
    }

    std::string answer_file_ = [] {
        const std::string path = (home() / "resposta.md").string();
        std::ofstream(path, std::ios::binary) << kAnswer;
        return path;
    }();
    ServiceProcess service_{VELUNOR_DEVSERVICE, 2000, {}, {"--answer-file", answer_file_}};
    WebDriver driver_;
};

TEST_F(Export, SavesTheMarkdownWhereTheUserTypesSaysWhyAFolderTakesNoneAndPrintsToAFile) {
    driver_.type_into(kComposer, "Mostre um programa em C");
    driver_.send_keys(kComposer, kEnter);
    ASSERT_TRUE(driver_.wait_until(std::string(kIdle) + " && document.querySelector('[data-testid=answer] pre')", 30));
    // The header takes the title the list shows once the list has the new conversation.
    const std::string title_shown =
        "document.querySelector('header h1')?.textContent === "
        "document.querySelector('[aria-current=true] span')?.textContent";
    ASSERT_TRUE(driver_.wait_until(title_shown));
    const std::string title = driver_.execute("return document.querySelector('header h1').textContent;");
    const std::string model = driver_.execute("return document.querySelector('select[aria-label=Modelo]').value;");

    driver_.click(kMenu);
    ASSERT_FALSE(driver_.wait_for("[role=menu]").empty());
    screenshot("conversation-menu");
    driver_.click_element("//*[@role='menuitem'][normalize-space()='Exportar conversa']");
    const fs::path folder = home() / "Conversas salvas";
    fs::create_directories(folder);
    save_as((folder / "exemplo.md").string());
    const fs::path saved = folder / "exemplo.md";
    ASSERT_TRUE(eventually([&] { return fs::exists(saved); }, 10s)) << "nothing saved";

    const std::string text = read(saved);
    EXPECT_EQ(text.rfind("# " + title + "\n\n## Você — ", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nMostre um programa em C\n\n## " + model + " — "), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n" + kAnswer + "\n"), std::string::npos) << text;
    // The user's file has the user's usual permissions, and nothing else was left in the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(saved).permissions(), fs::perms(0666 & ~mask));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    choose("Exportar conversa");
    save_as("/sys/exemplo.md");
    EXPECT_TRUE(driver_.wait_until(
        "document.querySelector('header [role=alert]')?.textContent.startsWith('Não consegui salvar o arquivo: ')"))
        << driver_.execute("return document.querySelector('header')?.textContent ?? '';").dump();
    EXPECT_FALSE(fs::exists("/sys/exemplo.md"));

    // The printer list has the keyboard: the down arrow picks "Print to File" and Enter prints, to
    // the file the program proposes: the title's PDF in the documents folder (the home folder on
    // this desktop, which has none). GTK fills the list in as its print backends answer, so the
    // keys go again while the dialog is still there.
    choose("Imprimir conversa");
    ASSERT_TRUE(focus_window_titled("^(Print|Imprimir)$")) << "no print dialog";
    const fs::path pdf = home() / (title + ".pdf");
    const auto printed = [&] { return read(pdf).rfind("%PDF-", 0) == 0 && read(pdf).find("%%EOF") != std::string::npos; };
    for (int tries = 0; tries < 10 && !printed(); ++tries) {
        std::this_thread::sleep_for(1s);
        if (!printed() && run("xdotool search --onlyvisible --name '^(Print|Imprimir)$' >/dev/null") == 0) {
            run("xdotool key Down && sleep 0.3 && xdotool key Return");
        }
        eventually(printed, 2s);
    }
    ASSERT_TRUE(eventually(printed, 20s)) << "nothing printed";
    if (const char* dir = std::getenv("VELUNOR_SCREENSHOT_DIR"); dir && *dir) {
        run("pdftoppm -png -r 70 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + dir + "/printed-conversation'");
    }
}

}  // namespace
}  // namespace velunor::e2e
