/*
 * Turns each WebDriver method into an HTTP request to a WebKitWebDriver child process that the
 * constructor starts and the destructor stops. Requests go through call(), which unwraps the
 * answer and turns failures into exceptions. start_program() or attach() must come before the
 * other commands, because the session id they store is part of every later path. Element methods
 * first look up an element id by polling, then act on that id. Window labels are learned as
 * windows are visited and forgotten when a new session begins.
 */
#include "webdriver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace velunor::e2e {

namespace {

// Binding to port 0 lets the kernel choose an unused port, and getsockname reads back which one.
// The socket is closed again so that the driver can bind that number itself.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

// The port is chosen before the fork, so the child can pass it on its command line while the
// parent connects to the same number.
WebDriver::WebDriver(const std::string& target, const std::string& log) : port_(free_port()) {
    driver_ = fork();
    if (driver_ == 0) {
        if (!log.empty()) {
            // dup2 gives standard error a copy without the close-on-exec flag, so the log survives
            // the exec while the original descriptor does not. O_APPEND adds to what an earlier
            // driver wrote to the same file.
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
        }
        const std::string port = "--port=" + std::to_string(port_);
        const std::string to = "--target=" + target;
        // Without a target, the null in its place ends the argument list early, and the driver
        // gets only the port.
        execlp("WebKitWebDriver", "WebKitWebDriver", port.c_str(), target.empty() ? nullptr : to.c_str(),
               static_cast<char*>(nullptr));
        // Reached only when the exec fails. _exit skips the exit handlers and buffered output the
        // child copied from the test process; 127 is the shell's code for a command not found.
        _exit(127);
    }
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    http_->set_read_timeout(60, 0);
    // A refused connection gives an empty result and just counts as not ready yet. The pauses of
    // 100 tries at 50 ms add up to about five seconds.
    for (int i = 0; i < 100; ++i) {
        if (auto answer = http_->Get("/status"); answer && answer->status == 200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("WebKitWebDriver did not start");
}

WebDriver::~WebDriver() {
    // The program goes first, since ending its session needs a driver that still answers.
    if (!session_.empty()) stop_program();
    // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
    // Waiting for the child afterwards keeps it from staying behind as a zombie.
    if (driver_ > 0) {
        kill(driver_, SIGTERM);
        waitpid(driver_, nullptr, 0);
    }
}

// WebDriver wants a JSON object in every POST, so a null body is sent as {}; GET and DELETE ignore
// the body. Answers wrap their result, so {"value": {"sessionId": "x"}} comes back as
// {"sessionId": "x"}. No answer at all, or a status of 400 or more, throws with the method and
// path.
Json WebDriver::call(const std::string& method, const std::string& path, const Json& body) {
    const std::string text = body.is_null() ? "{}" : body.dump();
    httplib::Result answer = method == "GET"      ? http_->Get(path)
                             : method == "DELETE" ? http_->Delete(path)
                                                  : http_->Post(path, text, "application/json");
    if (!answer) throw std::runtime_error("webdriver: no answer to " + method + " " + path);
    // Parsing without exceptions lets an error answer that isn't JSON reach the status check,
    // which reports its raw text.
    Json parsed = Json::parse(answer->body, nullptr, false);
    if (answer->status >= 400) {
        throw std::runtime_error("webdriver: " + method + " " + path + " -> " + answer->body);
    }
    return parsed.is_object() && parsed.contains("value") ? parsed["value"] : parsed;
}

std::string WebDriver::start_program(const std::string& binary) {
    Json capabilities = {{"capabilities",
                          {{"alwaysMatch",
                            {{"webkitgtk:browserOptions",
                              {{"binary", binary}, {"args", Json::array({"--automation"})}}}}}}}};
    session_ = call("POST", "/session", capabilities)["sessionId"].get<std::string>();
    // Window handles belong to one session, so those learned in an earlier one would lead nowhere.
    labels_.clear();
    return session_;
}

std::string WebDriver::attach() {
    // No capabilities are needed: the program to drive was already fixed by the target on the
    // driver's command line.
    session_ = call("POST", "/session", {{"capabilities", Json::object()}})["sessionId"].get<std::string>();
    labels_.clear();
    return session_;
}

namespace {

// Returns all the command printed, or an empty string when it couldn't be started; the exit status
// is not passed on.
std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The argument's type travels inside `method`, because the identifier is appended after a colon:
// "NameHasOwner string" becomes a call of NameHasOwner with string:<identifier>. Errors are
// discarded, so a failed call simply lacks the text its caller searches for.
std::string bus_call(const std::string& method) {
    return shell_output("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                        "org.freedesktop.DBus." + method + ":" VELUNOR_IDENTIFIER " 2>/dev/null");
}

}  // namespace

// Finds the program by its bus name, not as a child process, since the driver started it. The wait
// for the name lasts up to 200 pauses of 50 ms, about ten seconds, and ends at once if nobody owns
// it. The session is deleted last, even if the program has already left.
void WebDriver::stop_program() {
    // The driver ends the program with SIGKILL; a desktop ends it politely. Ask first, the way
    // a session ends, so the program leaves as it does for "Sair" (window state saved).
    const std::string pid = bus_call("GetConnectionUnixProcessID string");
    // "uint32 " is seven characters long, so a reply holding "uint32 4321" is read from the 4.
    // Without an owner there is no such text, and no signal is sent.
    if (const auto at = pid.find("uint32 "); at != std::string::npos) {
        kill(std::stoi(pid.substr(at + 7)), SIGTERM);
    }
    // The program is single-instance: a restart before the old process has left the bus
    // would only hand over to it. Wait until its name is free.
    for (int i = 0; i < 200 && bus_call("NameHasOwner string").find("boolean true") != std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    try {
        call("DELETE", "/session/" + session_);
    } catch (const std::exception&) {
        // The program is gone already; the driver may say so.
    }
    // An empty id tells the destructor that there is nothing left to stop.
    session_.clear();
}

std::vector<std::string> WebDriver::window_handles() {
    return call("GET", "/session/" + session_ + "/window/handles").get<std::vector<std::string>>();
}

void WebDriver::switch_to(const std::string& handle) {
    call("POST", "/session/" + session_ + "/window", {{"handle", handle}});
}

std::string WebDriver::current_url() {
    return call("GET", "/session/" + session_ + "/url").get<std::string>();
}

Json WebDriver::window_rect() { return call("GET", "/session/" + session_ + "/window/rect"); }

Json WebDriver::set_window_rect(const Json& rect) {
    return call("POST", "/session/" + session_ + "/window/rect", rect);
}

// The script is the body of a function: it needs its own `return` to give a value and finds `args`
// in `arguments`.
Json WebDriver::execute(const std::string& script, Json args) {
    return call("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
}

// The page gets one more argument after `args`, a callback, and the answer comes only once the
// script calls it.
Json WebDriver::execute_async(const std::string& script, Json args) {
    return call("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}});
}

Json WebDriver::invoke(const std::string& command, Json args) {
    // A rejected command also goes through done(), so it reaches the test as data and not as an
    // exception. undefined becomes null because JSON drops undefined members, which would leave
    // the answer without its "value" key.
    return execute_async(R"(
        const [command, args, done] = arguments;
        window.__VELUNOR__.invoke(command, args).then(
            (value) => done({ok: true, value: value === undefined ? null : value}),
            (error) => done({ok: false, error}));)",
                         Json::array({command, args}));
}

void WebDriver::click(const std::string& css_selector) {
    const Json element = call("POST", "/session/" + session_ + "/element",
                              {{"using", "css selector"}, {"value", css_selector}});
    // An element reference is an object with a single member whose key is fixed by the standard,
    // so taking the first value gives the id. There is no waiting here: a missing element makes
    // call() throw.
    const std::string id = element.begin().value().get<std::string>();
    call("POST", "/session/" + session_ + "/element/" + id + "/click");
}

std::string WebDriver::find(const std::string& selector) {
    const bool xpath = selector.starts_with("/");
    // Asking for the list of elements makes no match an empty array; asking for a single element
    // would answer with an error, and polling would have to catch it.
    const Json found = call("POST", "/session/" + session_ + "/elements",
                            {{"using", xpath ? "xpath" : "css selector"}, {"value", selector}});
    if (!found.is_array() || found.empty()) return {};
    return found[0].begin().value().get<std::string>();
}

std::string WebDriver::wait_for(const std::string& selector) {
    for (int i = 0; i < 200; ++i) {
        if (std::string id = find(selector); !id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool WebDriver::present(const std::string& selector) { return !find(selector).empty(); }

void WebDriver::click_element(const std::string& selector) {
    const std::string id = wait_for(selector);
    if (id.empty()) throw std::runtime_error("no element " + selector);
    call("POST", "/session/" + session_ + "/element/" + id + "/click");
}

void WebDriver::type_into(const std::string& selector, const std::string& text) {
    const std::string id = wait_for(selector);
    if (id.empty()) throw std::runtime_error("no element " + selector);
    call("POST", "/session/" + session_ + "/element/" + id + "/clear");
    call("POST", "/session/" + session_ + "/element/" + id + "/value", {{"text", text}});
}

void WebDriver::send_keys(const std::string& selector, const std::string& text) {
    const std::string id = wait_for(selector);
    if (id.empty()) throw std::runtime_error("no element " + selector);
    call("POST", "/session/" + session_ + "/element/" + id + "/value", {{"text", text}});
}

bool WebDriver::wait_until(const std::string& expression, int seconds) {
    // Twenty polls per second asked for: the default of 10 seconds gives 200, with the time each
    // script takes on top. Zero seconds returns false without looking at the page. An expression
    // that throws ends the wait with an exception.
    for (int i = 0; i < seconds * 20; ++i) {
        if (execute("return Boolean(" + expression + ");") == true) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string WebDriver::text_of(const std::string& selector) {
    const std::string id = wait_for(selector);
    // An element that never appears and one without text both give an empty string; use present()
    // to tell them apart.
    if (id.empty()) return {};
    return call("GET", "/session/" + session_ + "/element/" + id + "/text").get<std::string>();
}

void WebDriver::switch_to_label(const std::string& label) {
    // Switching to a window gives it the focus, and the quick-ask window hides when it loses the
    // focus: once known, a label's window is reached without passing through the others.
    if (const auto known = labels_.find(label); known != labels_.end()) {
        switch_to(known->second);
        return;
    }
    // The quick-ask window is built only after the main page's first paint: wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
        for (const std::string& handle : window_handles()) {
            // Windows already known under another label are passed over, so they don't take the
            // focus again. With "main" known as handle A and handles A and B open, only B is
            // visited.
            if (std::any_of(labels_.begin(), labels_.end(), [&](const auto& known) { return known.second == handle; })) {
                continue;
            }
            switch_to(handle);
            // A page that hasn't set up its bridge yet gives no string, so its handle isn't
            // recorded and the next round asks again. On a match the driver is already in the
            // right window.
            const Json found = execute("return window.__VELUNOR__ && window.__VELUNOR__.label");
            if (found.is_string()) labels_[found.get<std::string>()] = handle;
            if (found == label) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    throw std::runtime_error("no window with label " + label);
}

}  // namespace velunor::e2e
