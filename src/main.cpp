// Velunor Desktop: parse the few flags, then run the shell.
#include <cstring>
#include <iostream>
#include <string>

#include "app/build_config.h"
#include "app/actions.h"
#include "app/run.h"

int main(int argc, char** argv) {
    velunor::app::RunOptions options;
    // Arguments are handled left to right, and --help, --version or an unknown one ends the
    // program at once: "--automation --version" prints the version and never reaches run().
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::cout << velunor::app::kDescription << "\n\n"
                      << "uso: velunor-desktop [opções]\n\n"
                      << "  --help        mostra esta ajuda e sai\n"
                      << "  --version     mostra a versão e sai\n"
                      << "  --automation  permite que o WebKitWebDriver controle as janelas\n";
            for (const auto& entry : velunor::app::command_line_options()) {
                // Pads to the 14 columns of the rows above, where "--automation" takes 12 plus two
                // spaces. The subtraction is unsigned, so an option must not exceed 14 characters.
                std::cout << "  " << entry.option << std::string(14 - entry.option.size(), ' ') << entry.help << "\n";
            }
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::cout << "Velunor Desktop " << velunor::app::kVersion << "\n";
            return 0;
        }
        if (!std::strcmp(argv[i], "--automation")) {
            options.automation = true;
            continue;
        }
        if (const auto* entry = velunor::app::command_line_option(argv[i])) {
            // Holds a single action: when several such options are given, the last one wins.
            options.launch_action = std::string(velunor::app::action_name(entry->action));
            continue;
        }
        std::cerr << "velunor-desktop: opção desconhecida: " << argv[i]
                  << " (veja --help)\n";
        // Non-zero, so a calling script can tell a rejected option from --help, which returns 0.
        return 2;
    }
    return velunor::app::run(options);
}
