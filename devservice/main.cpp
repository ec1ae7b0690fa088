// velunor-devservice: the substitute service for running and testing Velunor Desktop locally.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devservice/config.h"
#include "devservice/service.h"

// Exits with 2 and a message on stderr for bad options, and with 0 after printing the help;
// otherwise the exit status is whatever run_until_signal returns.
int main(int argc, char** argv) {
    using namespace velunor::devservice;
    std::vector<std::string> args(argv + 1, argv + argc);
    const char* password = std::getenv(kPasswordVariable);
    // An unset variable is passed as nullopt and a set but empty one as an empty string, because a
    // null pointer must not reach std::string.
    auto parsed = parse_options(args, password ? std::optional<std::string>(password) : std::nullopt);
    if (!parsed) {
        std::fprintf(stderr, "velunor-devservice: %s\n", parsed.error().c_str());
        return 2;
    }
    if (parsed->show_help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    return run_until_signal(parsed->config);
}
