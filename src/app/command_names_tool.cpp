// Writes the names of every command the shell answers, and the names of the events that cross the
// bridge, as a TypeScript module: the page's tests check each binding against the shell's own
// table, and the page's event bindings take the event names from it. Run by the build.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "platform/events.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: velunor-command-names <arquivo .ts>\n";
        return 2;
    }
    std::vector<std::string> names;
    for (const auto& command : velunor::app::command_table()) names.emplace_back(command.name);
    std::ranges::sort(names);
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated at build time from the shell's command table (src/app/command_table.cpp) and its\n"
           "// event names (src/platform/events.h).\n"
           "// Do not edit: the build rewrites it.\n"
           "export const SHELL_COMMANDS: readonly string[] = [\n";
    for (const auto& name : names) out << "  \"" << name << "\",\n";
    out << "];\n\n"
           "// The events that cross the bridge (src/platform/events.h).\n"
           "export const SHELL_EVENTS = {\n";
    for (const auto& event : velunor::platform::events::kAll)
        out << "  " << event.key << ": \"" << event.name << "\",\n";
    out << "} as const;\n";
    return out.good() ? 0 : 1;
}
