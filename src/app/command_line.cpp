/*
 * Maps command-line options to action names and back through one constant table, and runs the
 * action a later start hands over.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "app/window_operations.h"

namespace velunor::app {

namespace {

// A new row also needs its own branch in launch_handler, or its action just shows the main window.
constexpr std::array<CommandLineOption, 2> kOptions = {{
    {"--quick-ask", "toggle_quickask", "mostra ou esconde a pergunta rápida do Velunor em execução"},
    {"--show", "show_main_window", "mostra a janela principal do Velunor em execução"},
}};

}  // namespace

std::span<const CommandLineOption> command_line_options() { return kOptions; }

const CommandLineOption* command_line_option(std::string_view option) {
    const auto found = std::ranges::find(kOptions, option, &CommandLineOption::option);
    // Points into the constant table, so it stays valid for the whole run.
    return found == kOptions.end() ? nullptr : &*found;
}

std::optional<std::string_view> option_for_action(std::string_view action) {
    const auto found = std::ranges::find(kOptions, action, &CommandLineOption::action);
    if (found == kOptions.end()) return std::nullopt;
    return found->option;
}

void launch_handler(platform::Desktop& desktop, std::string_view action, const platform::Activation& activation) {
    // "show_main_window", an empty action and unknown names all fall through to the main window.
    if (action == "toggle_quickask" && option_for_action(action)) return toggle_quickask(desktop, activation);
    show_main_window(desktop, activation);
}

}  // namespace velunor::app
