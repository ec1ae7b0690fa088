/*
 * Walks /proc to find processes by executable or by parent and name, then reads one process's text
 * files there for its environment, mappings and memory. Nothing is cached: each call sees /proc as
 * it is at that moment, and a process may end between two reads. The readers share one rule for
 * that, an unreadable file counts as empty text, which becomes 0, no value or an empty list.
 */
#include "processes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace velunor::e2e {

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The parent in /proc/PID/stat, after the name (which may hold spaces and parentheses); 0 when
// the process is gone.
pid_t parent_of(pid_t pid) {
    // For "42 (a) b) S 7 ..." the last ')' is the one closing the name, since only numbers and the
    // state letter follow it; two characters on, sscanf reads 'S' and then 7.
    const std::string text = read_all("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    pid_t ppid = 0;
    char state = 0;
    if (close != std::string::npos) std::sscanf(text.c_str() + close + 2, "%c %d", &state, &ppid);
    return ppid;
}

}  // namespace

pid_t process_of(const std::string& executable) {
    // Tests run side by side, each in a desktop of its own: the program another test started is
    // not this test's.
    const pid_t self = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        // Entries that are no process have no exe link and drop out here, before stoi could throw
        // on their names. "self" does have one, to the test's own binary, so `executable` must be
        // another program.
        if (error || exe != std::filesystem::path(executable)) continue;
        const pid_t pid = std::stoi(entry.path().filename());
        // Climbs through drivers and shells in between; ends at init (1) or at 0, when an ancestor
        // has gone.
        for (pid_t ancestor = parent_of(pid); ancestor > 1; ancestor = parent_of(ancestor)) {
            if (ancestor == self) return pid;
        }
    }
    return -1;
}

pid_t child_named(pid_t parent, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm = read_all(entry.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        // The kernel cuts comm to 15 characters, so a longer `name` matches nothing.
        if (comm.starts_with(name) && parent_of(std::stoi(pid)) == parent) return std::stoi(pid);
    }
    return -1;
}

std::optional<std::string> environment_value(pid_t pid, const std::string& name) {
    std::istringstream environ(read_all("/proc/" + std::to_string(pid) + "/environ"));
    // With the '=' included, "HOME" does not match "HOMEPAGE=x". A variable set to nothing gives
    // an empty string, not nullopt.
    const std::string prefix = name + "=";
    for (std::string entry; std::getline(environ, entry, '\0');) {
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
    }
    return std::nullopt;
}

std::string mapped_files(pid_t pid) {
    std::istringstream maps(read_all("/proc/" + std::to_string(pid) + "/maps"));
    std::string line, files;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        // Anonymous memory and entries such as [heap] have no slash and are left out. A file
        // mapped in several segments is listed once for each.
        if (path != std::string::npos) files += line.substr(path) + '\n';
    }
    return files;
}

Memory memory_of(pid_t pid) {
    // "Name:   1234 kB" lines.
    const auto field = [](const std::string& text, const std::string& name) {
        const auto at = text.find("\n" + name + ":");
        // Skips the newline, the name and the colon: for "\nVmRSS:   1234 kB" that is 7
        // characters, and atol passes the blanks and stops at " kB", giving 1234. The leading
        // newline keeps "Pss" from matching inside "SwapPss:", and the callers prepend one so that
        // a first line can match too.
        return at == std::string::npos ? 0L : std::atol(text.c_str() + at + name.size() + 2);
    };
    const std::string proc = "/proc/" + std::to_string(pid);
    return {field("\n" + read_all(proc + "/status"), "VmRSS"), field("\n" + read_all(proc + "/smaps_rollup"), "Pss")};
}

}  // namespace velunor::e2e
