#include "service_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace velunor::e2e {

ServiceProcess::ServiceProcess(const std::string& binary, int rate)
    : ServiceProcess(binary, ServiceOptions{.rate = rate}) {}

ServiceProcess::ServiceProcess(const std::string& binary, const ServiceOptions& options) {
    const std::string rate_text = std::to_string(options.rate);
    const std::string listen = "127.0.0.1:" + std::to_string(options.port);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (options.state_file.empty()) {
            execl(binary.c_str(), binary.c_str(), "--listen", listen.c_str(), "--rate", rate_text.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl(binary.c_str(), binary.c_str(), "--listen", listen.c_str(), "--rate", rate_text.c_str(),
                  "--state", options.state_file.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(out[1]);
    // The service prints "… ouvindo em http://127.0.0.1:PORT …" once it listens.
    FILE* lines = fdopen(out[0], "r");
    char line[512];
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

ServiceProcess::~ServiceProcess() { stop(); }

int ServiceProcess::port() const { return std::stoi(url_.substr(url_.rfind(':') + 1)); }

void ServiceProcess::stop() { end(SIGTERM); }

void ServiceProcess::kill() { end(SIGKILL); }

void ServiceProcess::end(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace velunor::e2e
