// The program's actions, each with one name, and every way in to them: the tray's menu rows and
// its click, the global shortcut, a second start, the command line's options, a close request
// and the page commands that name an action. The page's other commands (the service, the hotkey, the built-in "plugin:"
// commands) are rows of command_table.cpp.
//
// A way in that knows the user's gesture passes it on as an Activation: the action hands it to
// the window it raises. Everything here runs on the main loop.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace velunor::app {

enum class Action {
    show_main_window,  // show, un-minimize and focus the main window
    toggle_quickask,   // show the quick-ask window placed and focused, or hide it when visible
    hide_quickask,
    hide_main_window,  // the program lives on in the tray
    quit,              // "Sair": the window state is saved and the process ends with status 0
};

struct ActionEntry {
    Action action;
    std::string_view name;  // the page command's name too, for the actions the page may take
    void (*run)(platform::Desktop& desktop, const platform::Activation& activation);
};

// Every action, in the order of the enum.
std::span<const ActionEntry> action_table();
std::string_view action_name(Action action);
void perform(platform::Desktop& desktop, Action action, const platform::Activation& activation = {});

// The ways in.

// One row of the tray menu; a row without an action is a separator.
struct TrayRow {
    std::string_view id;
    std::string_view label;
    std::optional<Action> action;
};
std::span<const TrayRow> tray_menu();

// Id "tray", tooltip "Velunor", the application icon and the rows of tray_menu(). A released
// left-button click shows the main window; every other icon event is ignored. A menu id that no
// row has does nothing.
platform::TrayConfig tray_config(platform::Desktop& desktop);

// One option of the command line: it asks the running program for its action through the
// single-instance guard (a start while the program runs only hands the request over; a first
// start runs the program, then the action). A desktop without a global shortcut of its own
// for the program binds "velunor-desktop --quick-ask" to a key in its keyboard settings.
struct CommandLineOption {
    std::string_view option;  // "--quick-ask"
    Action action;
    std::string_view help;    // its line in --help
};
std::span<const CommandLineOption> command_line_options();
const CommandLineOption* command_line_option(std::string_view option);
// The option that asks for `action`, if the command line has one.
std::optional<std::string_view> option_for(Action action);

// The actions a page may invoke as commands of the same name; command_table.cpp makes a row of
// each (no arguments, resolved with null).
std::span<const Action> page_actions();

// The global shortcut's press toggles the quick-ask window (its release does nothing), a start
// runs the action its command-line option names (a plain second start, or a name no option has,
// shows the main window), and a close request on the main window hides it instead (any other
// window closes the usual way). `desktop` is set before the loop runs, so before any of
// these can fire.
void connect_ways_in(platform::DesktopOptions& shell, const std::unique_ptr<platform::Desktop>& desktop);

}  // namespace velunor::app
