// The command line's ways in: each option asks the running program for one of its actions,
// through the single-instance guard (a start while the program runs only hands the request
// over; a first start runs the program and then the action). A person whose desktop offers no
// global shortcut binds "velunor-desktop --quick-ask" to a key in the desktop's keyboard settings.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/desktop.h"

namespace velunor::app {

struct CommandLineOption {
    std::string_view option;  // "--quick-ask"
    std::string_view action;  // the action's name: "toggle_quickask"
    std::string_view help;    // one line for --help
};

std::span<const CommandLineOption> command_line_options();
const CommandLineOption* command_line_option(std::string_view option);
// The option that asks for `action`, if the command line has one.
std::optional<std::string_view> option_for_action(std::string_view action);

// A start asking the running program for `action` (a command-line option's): runs it with the
// launcher's activation. A plain second start, or an action no option names, shows the main window.
void launch_handler(platform::Desktop& desktop, std::string_view action, const platform::Activation& activation);

}  // namespace velunor::app
