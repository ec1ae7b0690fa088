// The program's start-up entry: assembles the shell and runs the event loop until "Sair".
#pragma once

#include <string>

namespace velunor::app {

struct RunOptions {
    bool automation = false;  // let WebDriver drive the windows; nothing else changes
    // The action a command-line option asks for (actions.h); empty: none. A start while the
    // program runs hands it to the running program and ends.
    std::string launch_action;
};

// Returns the process's exit status. Start-up failures are written to standard error as one line.
int run(const RunOptions& options);

}  // namespace velunor::app
