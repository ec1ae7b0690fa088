// A small W3C WebDriver client for driving the real program through WebKitWebDriver, which
// the client starts on a free loopback port and stops at the end.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velunor::e2e {

using Json = nlohmann::json;

class WebDriver {
public:
    // Starts WebKitWebDriver and waits until it answers. With a target ("127.0.0.1:PORT", the
    // remote inspector of a program already running), the driver drives that program. With a
    // log, the driver's standard error, and so that of the program it starts, goes to that file.
    explicit WebDriver(const std::string& target = {}, const std::string& log = {});
    ~WebDriver();  // ends every session and stops the driver

    // Starts the program under test with --automation; returns the session id.
    std::string start_program(const std::string& binary);
    // A session on the program the driver was started with a target for; returns its id.
    std::string attach();
    // Ends the session: the driver stops the program.
    void stop_program();

    std::vector<std::string> window_handles();
    void switch_to(const std::string& handle);
    std::string current_url();
    Json window_rect();
    Json set_window_rect(const Json& rect);

    Json execute(const std::string& script, Json args = Json::array());
    Json execute_async(const std::string& script, Json args = Json::array());

    // invoke(cmd, args) in the current window's page: {"ok": bool, "value"|"error": ...}.
    Json invoke(const std::string& command, Json args = Json::object());

    // A real pointer click (a user gesture) on the first element matching the CSS selector.
    void click(const std::string& css_selector);

    // Elements found by CSS selector or, for selectors beginning with "/", by XPath; waiting
    // up to ten seconds for one to appear. Empty when none did.
    std::string wait_for(const std::string& selector);
    void click_element(const std::string& selector);
    void type_into(const std::string& selector, const std::string& text);
    // Types into the element without clearing it first ("\uE007" is the Enter key).
    void send_keys(const std::string& selector, const std::string& text);
    // Polls the script expression in the page until it is truthy, up to `seconds`.
    bool wait_until(const std::string& expression, int seconds = 10);
    bool present(const std::string& selector);
    std::string text_of(const std::string& selector);

    // Switches to the window whose page runs with this label.
    void switch_to_label(const std::string& label);

private:
    std::string find(const std::string& selector);
    Json call(const std::string& method, const std::string& path, const Json& body = nullptr);

    int port_ = 0;
    pid_t driver_ = -1;
    std::unique_ptr<httplib::Client> http_;
    std::string session_;
    std::map<std::string, std::string> labels_;  // window label -> handle, for this session
};

}  // namespace velunor::e2e
