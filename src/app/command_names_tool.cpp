// Writes the names of every command the shell answers as a TypeScript module, so that the page's
// tests can check each binding against the shell's own table. Run by the build.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: velunor-command-names <arquivo .ts>\n";
        return 2;
    }
    std::vector<std::string> names;
    for (const auto& command : velunor::app::command_table()) names.emplace_back(command.name);
    std::ranges::sort(names);
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated at build time from the shell's command table (src/app/command_table.cpp).\n"
           "// Do not edit: the build rewrites it.\n"
           "export const SHELL_COMMANDS: readonly string[] = [\n";
    for (const auto& name : names) out << "  \"" << name << "\",\n";
    out << "];\n";
    return out.good() ? 0 : 1;
}
