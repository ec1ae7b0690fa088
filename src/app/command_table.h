// The command surface of the shell: every command a page may invoke, one line each, with its
// typed argument decoder and the windows that may call it.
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

// Which windows may call a command: every window, or only the windows named.
struct Callers {
    bool every_window = true;
    std::vector<std::string_view> windows;

    bool admit(std::string_view window) const;
};

inline const Callers kEveryWindow{};

struct Command {
    std::string_view name;
    Runs runs;
    // Decodes the arguments (refusing the call when they do not fit), then runs the body.
    std::function<void(AppContext&, const platform::Invocation&)> run;
    Callers callers;
};

std::span<const Command> command_table();

// The commands granted to `window` by name (those not open to every window), in name order;
// none for an unknown window.
std::vector<std::string_view> granted_commands(std::string_view window);

// The bridge's entry, on the main loop. Unknown, denied and undecodable calls are refused with
// the bridge's own message; nothing of the program runs for them.
void dispatch_command(AppContext& app, const platform::Invocation& invocation);

}  // namespace velunor::app
