// The real program behind a proxy on loopback: chosen by hand, named by the environment, turned
// off, and down. Each case signs in, streams an answer and uploads a file, as a person would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop.h"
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
    // test has set what the program should see.
    void start() {
        driver_ = std::make_unique<WebDriver>();
        driver().start_program(VELUNOR_BINARY);
        driver().switch_to_label("main");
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

    // Streams an answer and uploads a file, both to their end.
    void use() {
        driver().click_element("//nav//button[@aria-label='Chat']");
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

}  // namespace
}  // namespace velunor::e2e
