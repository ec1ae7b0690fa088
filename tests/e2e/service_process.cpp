#include "service_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace velunor::e2e {

ServiceProcess::ServiceProcess(const std::string& binary, int rate, const std::string& state) {
    const std::string rate_text = std::to_string(rate);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (state.empty()) {
            execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--rate", rate_text.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--rate", rate_text.c_str(), "--state",
                  state.c_str(), static_cast<char*>(nullptr));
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

void ServiceProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace velunor::e2e
