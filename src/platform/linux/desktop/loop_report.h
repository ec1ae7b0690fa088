// An opt-in count of what the shell's main loop holds, for the long-run benchmark (bench/soak.py):
// with VELUNOR_LOOP_REPORT=FILE, each SIGUSR2 appends one JSON line to FILE with the sources
// attached to the main loop, by kind ("timeout", "idle", "fd", "signal", "child", "other") and
// by name where the source has one. Without the variable nothing is installed and SIGUSR2 keeps
// its default action.
#pragma once

#include <map>
#include <string>

namespace velunor::platform::linux_desktop {

struct LoopSources {
    std::map<std::string, int> kinds;
    std::map<std::string, int> names;
};

// The sources attached to the default main context right now. Main loop only.
LoopSources count_loop_sources();

// Installs the SIGUSR2 report when VELUNOR_LOOP_REPORT names a file. Before the loop runs.
void report_loop_on_signal();

}  // namespace velunor::platform::linux_desktop
