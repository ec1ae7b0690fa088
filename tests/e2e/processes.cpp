#include "processes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace velunor::e2e {

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

pid_t process_of(const std::string& executable) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == std::filesystem::path(executable)) return std::stoi(entry.path().filename());
    }
    return -1;
}

pid_t child_named(pid_t parent, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = read_all(entry.path() / "stat");
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = text.substr(open + 1, close - open - 1);
        pid_t ppid = 0;
        char state = 0;
        std::sscanf(text.c_str() + close + 2, "%c %d", &state, &ppid);
        if (ppid == parent && comm.starts_with(name)) return std::stoi(pid);
    }
    return -1;
}

std::optional<std::string> environment_value(pid_t pid, const std::string& name) {
    std::istringstream environ(read_all("/proc/" + std::to_string(pid) + "/environ"));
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
        if (path != std::string::npos) files += line.substr(path) + '\n';
    }
    return files;
}

}  // namespace velunor::e2e
