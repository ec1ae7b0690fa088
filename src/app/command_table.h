// The command surface of the shell: every command a page may invoke, one line each, with its
// typed argument decoder, and the per-window permissions of the shell's built-in commands.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "platform/bridge.h"

namespace velunor::app {

enum class Runs {
    sync,   // on the main loop, before the bridge answers the next call
    async,  // on a worker thread; any number at a time, answered in any order
};

struct Command {
    std::string_view name;
    Runs runs;
    // Decodes the arguments (refusing the call when they do not fit), then runs the body.
    std::function<void(AppContext&, const platform::Invocation&)> run;
};

std::span<const Command> command_table();

// The built-in commands granted to `window`, in name order; none for an unknown window.
std::vector<std::string_view> granted_commands(std::string_view window);

// Whether `window` may call the built-in command `name` (names beginning "plugin:"). The
// program's own commands are open to every window.
bool permitted(std::string_view window, std::string_view name);

// The bridge's entry, on the main loop. Unknown, denied and undecodable calls are refused with
// the bridge's own message; nothing of the program runs for them.
void dispatch_command(AppContext& app, const platform::Invocation& invocation);

}  // namespace velunor::app
