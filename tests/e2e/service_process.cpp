/*
 * Runs the substitute service as a child process and learns its address from what it prints.
 * Construction blocks until that address is known, so url_ is usable at once. url_ outlives stop()
 * and kill(), which lets restart() bring the service back at the same address with the same
 * arguments.
 */
#include "service_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace velunor::e2e {

ServiceProcess::ServiceProcess(const std::string& binary, int rate, const std::string& state,
                               std::vector<std::string> options)
    : binary_(binary), arguments_(std::move(options)) {
    arguments_.insert(arguments_.begin(), {"--rate", std::to_string(rate)});
    if (!state.empty()) arguments_.insert(arguments_.end(), {"--state", state});
    // Port 0 lets the system pick a free one, so services of tests running side by side do not
    // collide.
    start("127.0.0.1:0");
}

ServiceProcess::~ServiceProcess() { stop(); }

void ServiceProcess::start(const std::string& listen) {
    std::vector<std::string> args = {binary_, "--listen", listen};
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must not change or go away before execv.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(binary_.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test; the parent then meets end of file and throws.
        _exit(127);
    }
    // While the parent held this end open, fgets would never see end of file from a service that
    // died before listening.
    close(out[1]);
    // The service prints "… ouvindo em http://127.0.0.1:PORT …" once it listens.
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    url_.clear();
    while (url_.empty() && std::fgets(line, sizeof line, lines)) {
        const std::string text = line;
        const auto at = text.find("http://");
        if (text.find("ouvindo em") != std::string::npos && at != std::string::npos) {
            url_ = text.substr(at, text.find_first_of(" \n", at) - at);
        }
    }
    // Keep reading in the background would need a thread; the service prints little, and the
    // pipe stays open until it ends.
    if (url_.empty()) throw std::runtime_error("the substitute service did not start");
}

void ServiceProcess::stop() { end(SIGTERM); }

void ServiceProcess::kill() { end(SIGKILL); }

void ServiceProcess::end(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        // Waits until the process has really ended, so its port is released before restart()
        // listens there again. With pid_ at -1, a second stop, such as the destructor's after
        // kill(), does nothing.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void ServiceProcess::restart() {
    stop();
    start(url_.substr(std::string("http://").size()));
}

}  // namespace velunor::e2e
