// The program's start-up entry: assembles the shell and runs the event loop until "Sair".
#pragma once

namespace velunor::app {

struct RunOptions {
    bool automation = false;  // let WebDriver drive the windows; nothing else changes
};

// Returns the process's exit status. Start-up failures are written to standard error as one line.
int run(const RunOptions& options);

}  // namespace velunor::app
