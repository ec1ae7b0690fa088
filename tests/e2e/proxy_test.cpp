// The real program behind a proxy on loopback: chosen by hand, named by the environment or by the
// desktop's settings, turned off, down, and asking for a password. Each case signs in, streams
// an answer and uploads a file, as a person would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "eventually.h"
#include "../support/proxy_stand_in.h"
#include "service_process.h"
#include "signed_in.h"
#include "webdriver.h"

namespace velunor::e2e {
namespace {

namespace fs = std::filesystem;
using stand_ins::ProxyStandIn;

constexpr const char* kComposer = "textarea[aria-label=Mensagem]";
constexpr const char* kEnter = "\uE007";
constexpr const char* kIdle = "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')";
constexpr const char* kAnswer = "[data-testid=answer]";
const std::string kQuestion = "//*[@role='dialog'][.//h2[normalize-space()='O proxy pede usuário e senha']]";
constexpr const char* kQuestionCss = "[role=dialog][aria-labelledby=proxy-auth-title]";

std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Every file under `dir` whose bytes contain `secret`.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& secret) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find(secret) != std::string::npos) found.push_back(entry.path());
    }
    return found;
}

// The password the keyring holds for the proxy, as another program reads it.
std::string kept_password(const ProxyStandIn& proxy) {
    return shell_output("secret-tool lookup application " VELUNOR_IDENTIFIER " proxy 127.0.0.1:" +
                        std::to_string(proxy.port()));
}

// GNOME's proxy settings, written in the test's own dconf through its session bus, as the
// desktop's settings panel writes them.
void desktop_setting(const std::string& schema, const std::string& key, const std::string& value) {
    const std::string command = "gsettings set " + schema + " " + key + " \"" + value + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Sets an environment variable for the program started next (it inherits the tests').
class Environment {
public:
    Environment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~Environment() { unsetenv(name_); }

private:
    const char* name_;
};

class Proxy : public testing::Test {
protected:
    // The driver starts the program with its own environment: it is started here, after the
    // test has set what the program should see. The program's standard error goes to a file
    // under HOME, among the files a secret must not reach.
    void start() {
        if (!driver_) driver_ = std::make_unique<WebDriver>("", (fs::path(std::getenv("HOME")) / "program.log").string());
        driver().start_program(VELUNOR_BINARY);
        driver().switch_to_label("main");
    }

    // Whether the settings dialog says `line` of the proxy in force. It reads it when it opens,
    // and the desktop's settings reach the program a moment after they are written: it is
    // opened again until it does, or a few seconds have passed.
    bool settings_say(const std::string& line) {
        return eventually([&] {
            driver().click_element("//button[@aria-label='Configurações']");
            const bool said = driver().wait_until(
                "[...document.querySelectorAll('[role=status] p')].some((p) => p.textContent === '" + line + "')", 1);
            driver().send_keys("//label[normalize-space()='Sem proxy']/input", "\uE00C");  // Escape
            return said;
        });
    }

    // Counts the proxy's questions the current window's page shows from now on.
    void count_questions() {
        driver().execute(std::string("window.__questions = 0; let shown = false;"
                                     "new MutationObserver(() => {"
                                     "  const now = !!document.querySelector('") +
                         kQuestionCss +
                         "');"
                         "  if (now && !shown) window.__questions++;"
                         "  shown = now;"
                         "}).observe(document.body, {childList: true, subtree: true});");
    }
    int questions() { return driver().execute("return window.__questions;").get<int>(); }

    // Answers the question the current window shows.
    void answer_question(const std::string& user, const std::string& password) {
        ASSERT_FALSE(driver().wait_for(kQuestion).empty()) << driver().execute("return document.body.innerText;");
        driver().type_into(kQuestion + "//label[normalize-space()='Usuário']/following::input[1]", user);
        driver().type_into(kQuestion + "//label[normalize-space()='Senha']/following::input[1]", password);
        driver().click_element(kQuestion + "//button[normalize-space()='Entrar']");
    }

    // Signs in through the form, choosing the proxy under "Configurações avançadas" first.
    void sign_in(const std::string& mode, const std::string& address = {}, const std::string& host = "127.0.0.1") {
        driver().click_element("//button[normalize-space()='Configurações avançadas']");
        driver().click_element("//label[normalize-space()='" + mode + "']/input");
        if (!address.empty()) {
            driver().type_into("//label[normalize-space()='Endereço do proxy']/following::input[1]", address);
            driver().click_element("//fieldset//button[normalize-space()='Salvar']");
        }
        std::string url = service_.url();
        url.replace(url.find("127.0.0.1"), 9, host);
        driver().type_into("input[type=url]", url);
        driver().type_into("input[type=email]", "demo@velunor.com.br");
        driver().type_into("input[type=password]", "velunor-demo");
        driver().click_element("button[type=submit]");
    }

    // Streams an answer and uploads a file, both to their end, in a new conversation.
    void use() {
        driver().click_element("//nav//button[@aria-label='Chat']");
        driver().click_element("//button[normalize-space()='+ Nova conversa']");
        ASSERT_FALSE(driver().wait_for(kComposer).empty());
        driver().type_into(kComposer, "Explique o que é um proxy");
        driver().send_keys(kComposer, kEnter);
        ASSERT_TRUE(driver().wait_until(std::string(kIdle) + " && document.querySelector('" + kAnswer + " .prose-v')", 30))
            << driver().execute("return document.body.innerText;");
        const fs::path file = fs::path(std::getenv("HOME")) / "anotacao.txt";
        std::ofstream(file) << std::string(2000, 'a') << "\n";
        const Json rect = driver().window_rect();
        ASSERT_TRUE(drop_files({file.string()}, rect["x"].get<int>() + rect["width"].get<int>() / 2,
                               rect["y"].get<int>() + rect["height"].get<int>() / 2));
        ASSERT_TRUE(driver().wait_until("[...document.querySelectorAll('li')].some((li) => /anotacao\\.txt.*R\\$/.test(li.textContent))", 30))
            << driver().execute("return document.body.innerText;");
    }

    // How many of the proxy's requests went to the service, by path.
    static int to_service(const ProxyStandIn& proxy, const std::string& path) {
        int count = 0;
        for (const auto& target : proxy.targets()) count += target.find(path) != std::string::npos;
        return count;
    }

    WebDriver& driver() { return *driver_; }

    ServiceProcess service_{VELUNOR_DEVSERVICE};
    std::unique_ptr<WebDriver> driver_;
};

TEST_F(Proxy, AManualProxyCarriesTheSignInTheStreamAndTheUpload) {
    ProxyStandIn proxy;
    start();
    sign_in("Manual", proxy.url());
    ASSERT_FALSE(driver().wait_for("//nav//button[@aria-label='Chat']").empty());
    use();
    EXPECT_GE(to_service(proxy, "/auth/login"), 1);
    EXPECT_GE(to_service(proxy, "/messages"), 1);
    EXPECT_GE(to_service(proxy, "/attachments"), 1);

    // The settings dialog says which proxy is in force.
    driver().click_element("//button[@aria-label='Configurações']");
    EXPECT_FALSE(driver().wait_for("//*[normalize-space()='Conectando via 127.0.0.1:" + std::to_string(proxy.port()) + "']").empty());
}

TEST_F(Proxy, TheEnvironmentsProxyIsTakenAndSemProxyBypassesIt) {
    ProxyStandIn proxy;
    Environment http("http_proxy", proxy.url());
    // The test driver reaches the program's automation at 127.0.0.1: that goes direct, and the
    // service is addressed as localhost.
    Environment exempt("no_proxy", "127.0.0.1");
    start();
    sign_in("Usar o proxy do sistema", {}, "localhost");
    ASSERT_FALSE(driver().wait_for("//nav//button[@aria-label='Chat']").empty())
        << driver().execute("return document.body.innerText;");
    EXPECT_GE(to_service(proxy, "/auth/login"), 1) << testing::PrintToString(proxy.targets());

    driver().click_element("//button[@aria-label='Configurações']");
    driver().click_element("//label[normalize-space()='Sem proxy']/input");
    ASSERT_FALSE(driver().wait_for("//*[normalize-space()='Conexão direta']").empty());
    driver().send_keys("//label[normalize-space()='Sem proxy']/input", "\uE00C");  // Escape
    const int before = proxy.passed();
    use();
    EXPECT_EQ(proxy.passed(), before) << "a request went through the proxy after \"Sem proxy\"";
}

TEST_F(Proxy, AProxyThatIsDownIsNamedInTheErrorAndTheProgramGoesOn) {
    int port;
    {
        ProxyStandIn closed;
        port = closed.port();
    }
    start();
    sign_in("Manual", "http://127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(driver().wait_for("//*[starts-with(normalize-space(), 'Falha de conexão com o proxy 127.0.0.1:" +
                                  std::to_string(port) + ": ')]")
                     .empty())
        << driver().execute("return document.body.innerText;");
    EXPECT_TRUE(driver().present("input[type=email]"));
}

// A proxy that asks for a password. The question is asked once for whatever meets the refusal
// together, in the window of the request that met it, and says so when the proxy refused what it
// was sent; "Cancelar" ends the sign-in with the proxy's error. The password the proxy took is in
// the keyring and in no file under HOME, and the next start asks nothing.
TEST_F(Proxy, AProxyThatAsksForAPasswordIsAskedOnceInTheWindowThatMetItAndTheKeyringKeepsTheAnswer) {
    ProxyStandIn proxy("ana:s3nha-do-proxy");
    const std::string named = "Falha de conexão com o proxy 127.0.0.1:" + std::to_string(proxy.port()) + ": ";
    start();
    count_questions();
    sign_in("Manual", proxy.url());
    ASSERT_FALSE(driver().wait_for(kQuestion).empty()) << driver().execute("return document.body.innerText;");
    EXPECT_NE(driver().text_of(kQuestion).find("127.0.0.1:" + std::to_string(proxy.port())), std::string::npos);
    driver().click_element(kQuestion + "//button[normalize-space()='Cancelar']");
    EXPECT_FALSE(driver().wait_for("//*[starts-with(normalize-space(), '" + named + "')]").empty())
        << driver().execute("return document.body.innerText;");

    driver().click_element("button[type=submit]");
    answer_question("ana", "errada");
    ASSERT_FALSE(driver().wait_for(kQuestion + "//*[@role='alert'][contains(., 'recusou')]").empty());
    answer_question("ana", "s3nha-do-proxy");
    ASSERT_FALSE(driver().wait_for("//nav//button[@aria-label='Chat']").empty())
        << driver().execute("return document.body.innerText;");
    use();
    EXPECT_EQ(questions(), 3) << "one question per refusal: the cancelled one, the first try, the wrong password";
    EXPECT_GE(to_service(proxy, "/messages"), 1);
    EXPECT_GE(to_service(proxy, "/attachments"), 1);
    EXPECT_TRUE(eventually([&] { return kept_password(proxy) == "s3nha-do-proxy"; })) << kept_password(proxy);

    driver().stop_program();
    EXPECT_EQ(files_holding(std::getenv("HOME"), "s3nha-do-proxy"), std::vector<fs::path>{})
        << "the proxy's password was written in the clear";

    // The next start: the session and the proxy's password come from the keyring.
    start();
    count_questions();
    use();
    EXPECT_EQ(questions(), 0);

    // The password changes on the proxy's side: the two requests the governance view makes at
    // once meet the refusal together and wait behind one question.
    proxy.require("ana:nova-senha");
    const int passed = proxy.passed();
    driver().click_element("//nav//button[@aria-label='Governança']");
    answer_question("ana", "nova-senha");
    EXPECT_TRUE(eventually([&] { return to_service(proxy, "/me/policy/catalog") >= 1 && proxy.passed() >= passed + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(questions(), 1);
    EXPECT_FALSE(driver().present(kQuestion));

    // Changed again: the quick-ask window's question is asked there, not in the main window.
    proxy.require("ana:terceira");
    ASSERT_EQ(std::system("xdotool key ctrl+shift+space"), 0);
    driver().switch_to_label("quickask");
    ASSERT_TRUE(eventually([&] { return driver().execute("return document.visibilityState") == "visible"; }));
    count_questions();
    driver().type_into("input[aria-label='Pergunta']", "O que é um proxy?\uE007");
    answer_question("ana", "terceira");
    EXPECT_TRUE(driver().wait_until("document.querySelector('.prose-v')?.textContent.length > 20", 30))
        << driver().execute("return document.body.innerText;");
    EXPECT_EQ(questions(), 1);
    driver().switch_to_label("main");
    EXPECT_EQ(questions(), 1) << "the main window was asked the quick-ask window's question";
    EXPECT_TRUE(eventually([&] { return kept_password(proxy) == "terceira"; })) << kept_password(proxy);
}

// GNOME's proxy settings name the proxy (GLib's resolver reads them through glib-networking's
// GNOME module): every request goes through it; once the settings exempt the service's host,
// none does; and "Sem proxy" bypasses the proxy they name.
TEST_F(Proxy, TheDesktopsProxySettingsAreTakenWithTheHostsTheyExempt) {
    ProxyStandIn proxy;
    Environment desktop("XDG_CURRENT_DESKTOP", "GNOME");
    for (const char* scheme : {"http", "https"}) {
        desktop_setting(std::string("org.gnome.system.proxy.") + scheme, "host", "'127.0.0.1'");
        desktop_setting(std::string("org.gnome.system.proxy.") + scheme, "port", std::to_string(proxy.port()));
    }
    // The test driver reaches the program's automation at 127.0.0.1: that goes direct, and the
    // service is addressed as localhost.
    desktop_setting("org.gnome.system.proxy", "ignore-hosts", "['127.0.0.1']");
    desktop_setting("org.gnome.system.proxy", "mode", "'manual'");
    start();
    sign_in("Usar o proxy do sistema", {}, "localhost");
    ASSERT_FALSE(driver().wait_for("//nav//button[@aria-label='Chat']").empty())
        << driver().execute("return document.body.innerText;");
    use();
    for (const char* path : {"/auth/login", "/v1/models", "/app/conversations", "/messages", "/attachments"}) {
        EXPECT_GE(to_service(proxy, path), 1) << path << " " << testing::PrintToString(proxy.targets());
    }
    EXPECT_TRUE(settings_say("Conectando via 127.0.0.1:" + std::to_string(proxy.port())));

    desktop_setting("org.gnome.system.proxy", "ignore-hosts", "['127.0.0.1', 'localhost']");
    EXPECT_TRUE(settings_say("Conexão direta"));
    int before = proxy.passed();
    use();
    EXPECT_EQ(proxy.passed(), before) << "a request to an exempted host went through the proxy";

    desktop_setting("org.gnome.system.proxy", "ignore-hosts", "['127.0.0.1']");
    driver().click_element("//button[@aria-label='Configurações']");
    driver().click_element("//label[normalize-space()='Sem proxy']/input");
    ASSERT_FALSE(driver().wait_for("//*[normalize-space()='Conexão direta']").empty());
    driver().send_keys("//label[normalize-space()='Sem proxy']/input", "\uE00C");
    before = proxy.passed();
    use();
    EXPECT_EQ(proxy.passed(), before) << "a request went through the desktop's proxy after \"Sem proxy\"";
}

}  // namespace
}  // namespace velunor::e2e
