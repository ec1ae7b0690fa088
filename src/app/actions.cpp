/*
 * Routes the tray, the shortcut, program starts and close requests to one table of actions. Each
 * way in resolves to an Action through a constant or a small table, and perform() runs the handler
 * stored at that enum value. tray_config() and connect_ways_in() only build callbacks; nothing
 * runs until the platform invokes them, and by then the desktop must exist.
 */
#include "app/actions.h"

#include <algorithm>
#include <array>

#include "app/application_icon.h"
#include "app/window_operations.h"
#include "app/window_table.h"

namespace velunor::app {

namespace {

using platform::Activation;
using platform::Desktop;

// The capture-less lambdas convert to plain function pointers and drop the Activation that their
// targets do not take.
constexpr std::array<ActionEntry, 5> kActions = {{
    {Action::show_main_window, "show_main_window", show_main_window},
    {Action::toggle_quickask, "toggle_quickask", toggle_quickask},
    {Action::hide_quickask, "hide_quickask", [](Desktop& desktop, const Activation&) { hide_quickask(desktop); }},
    {Action::hide_main_window, "hide_main_window",
     [](Desktop& desktop, const Activation&) { hide_main_window(desktop); }},
    {Action::quit, "quit", [](Desktop& desktop, const Activation&) { desktop.quit(0); }},
}};

// perform() and action_name() index the table by enum value, so a misplaced row would run the
// wrong action; this stops the build instead. It compares the rows that are present, so a new
// enumerator also needs its row here.
constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (static_cast<std::size_t>(kActions[i].action) != i) return false;
    }
    return true;
}
static_assert(in_enum_order(), "action_table() is indexed by the enum");

// The ways in, each naming its action.

constexpr std::array<TrayRow, 4> kTrayMenu = {{
    {"open", "Abrir o Velunor", Action::show_main_window},
    {"quickask", "Pergunta rápida", Action::toggle_quickask},
    {},
    {"quit", "Sair", Action::quit},
}};

constexpr std::array<CommandLineOption, 2> kCommandLine = {{
    {"--quick-ask", Action::toggle_quickask, "mostra ou esconde a pergunta rápida do Velunor em execução"},
    {"--show", Action::show_main_window, "mostra a janela principal do Velunor em execução"},
}};

constexpr Action kTrayClick = Action::show_main_window;
constexpr Action kShortcutPress = Action::toggle_quickask;
// Also the fallback for a launch request whose name matches no command-line action.
constexpr Action kSecondStart = Action::show_main_window;
constexpr Action kMainWindowClose = Action::hide_main_window;
constexpr std::array<Action, 2> kPageActions = {Action::show_main_window, Action::hide_quickask};

}  // namespace

std::span<const ActionEntry> action_table() { return kActions; }

// `action` must be one of the enumerators, because it is used directly as the index.
std::string_view action_name(Action action) { return kActions[static_cast<std::size_t>(action)].name; }

void perform(Desktop& desktop, Action action, const Activation& activation) {
    kActions[static_cast<std::size_t>(action)].run(desktop, activation);
}

std::span<const TrayRow> tray_menu() { return kTrayMenu; }

std::span<const Action> page_actions() { return kPageActions; }

std::span<const CommandLineOption> command_line_options() { return kCommandLine; }

const CommandLineOption* command_line_option(std::string_view option) {
    // The comparison is exact, and the pointer returned refers to the constant table, so it stays
    // valid for the whole run.
    const auto found = std::ranges::find(kCommandLine, option, &CommandLineOption::option);
    return found == kCommandLine.end() ? nullptr : &*found;
}

std::optional<std::string_view> option_for(Action action) {
    const auto found = std::ranges::find(kCommandLine, action, &CommandLineOption::action);
    if (found == kCommandLine.end()) return std::nullopt;
    return found->option;
}

platform::TrayConfig tray_config(Desktop& desktop) {
    platform::TrayConfig config{.id = "tray", .tooltip = "Velunor", .icon_png = std::string(application_icon_png())};
    for (const TrayRow& row : kTrayMenu) config.menu.push_back({std::string(row.id), std::string(row.label)});
    // The callbacks hold `desktop` by reference, so it must outlive the tray that uses this
    // configuration.
    config.on_event = [&desktop](const platform::TrayEvent& event) {
        if (event.button == platform::TrayEvent::Button::left) perform(desktop, kTrayClick, event.activation);
    };
    config.on_menu = [&desktop](const std::string& id, const Activation& activation) {
        // The separator has an empty id and no action, so an empty id finds that row; testing
        // row->action keeps the empty optional from being dereferenced.
        const auto row = std::ranges::find(kTrayMenu, id, &TrayRow::id);
        if (row != kTrayMenu.end() && row->action) perform(desktop, *row->action, activation);
    };
    return config;
}

void connect_ways_in(platform::DesktopOptions& shell, const std::unique_ptr<Desktop>& desktop) {
    // Captures the unique_ptr by reference rather than the Desktop it owns, because the pointer
    // may still be null when this is called. The unique_ptr itself must stay in place as long as
    // the callbacks can fire.
    shell.on_shortcut = [&desktop](platform::ShortcutState state, const Activation& activation) {
        if (state == platform::ShortcutState::pressed) perform(*desktop, kShortcutPress, activation);
    };
    // Only the command line's actions can be asked for this way: any program on the session
    // bus can send such a request.
    shell.on_launch = [&desktop](const std::string& name, const Activation& activation) {
        // The request carries an action's name, not the option's spelling: "toggle_quickask"
        // matches, "--quick-ask" does not. "quit" has no row in kCommandLine, so it just shows the
        // main window.
        const auto option = std::ranges::find(kCommandLine, name, [](const CommandLineOption& o) { return action_name(o.action); });
        perform(*desktop, option == kCommandLine.end() ? kSecondStart : option->action, activation);
    };
    shell.on_close_request = [&desktop](const std::string& label) {
        if (label != kMainWindow) return false;
        // A close request brings no Activation, so the default empty one is used.
        perform(*desktop, kMainWindowClose);
        return true;
    };
}

}  // namespace velunor::app
