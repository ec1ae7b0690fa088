// The program's processes as /proc shows them: found by executable or by parent and name, and
// what each was started with and has loaded.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace velunor::e2e {

// The running process of this executable that this test started (itself or through a driver),
// or -1.
pid_t process_of(const std::string& executable);
// A child of `parent` whose name starts with `name` ("WebKitWebProces"), or -1.
pid_t child_named(pid_t parent, const std::string& name);
// NAME's value in the environment the process started with, if it had one.
std::optional<std::string> environment_value(pid_t pid, const std::string& name);
// The paths of every file the process has mapped, one per line.
std::string mapped_files(pid_t pid);

// The process's memory in KiB: resident (VmRSS) and its proportional share (Pss); 0 when the
// process is gone.
struct Memory {
    long rss_kib = 0;
    long pss_kib = 0;
};
Memory memory_of(pid_t pid);

}  // namespace velunor::e2e
