#include "app/command_table.h"

#include <array>
#include <map>
#include <set>

#include "app/actions.h"
#include "app/desktop_commands.h"
#include "app/hotkey.h"
#include "app/service_commands.h"
#include "app/window_table.h"

namespace velunor::app {

namespace {

using enum Runs;

// A page command that performs an action of the same name; it takes no arguments, answers null
// and knows nothing of the user's gesture.
Command action_command(Action action) {
    return detail::bind<NoArgs>(action_name(action), sync,
                                [action](AppContext& app, const Caller&, NoArgs, ReplyPtr reply) {
                                    perform(app.desktop, action);
                                    reply->resolve(nullptr);
                                });
}

std::vector<Command> commands() {
    std::vector<Command> rows = {
        command("session_status", async, session_status),
        command("set_base", async, set_base),
        command("login", async, login),
        command("logout", async, logout),
        command("api_get", async, api_get),
        command("api_post", async, api_post),
        command("api_put", async, api_put),
        command("api_patch", async, api_patch),
        command("api_delete", async, api_delete),
        command("upload_attachment", sync, upload_attachment),
        command("chat_stream", sync, chat_stream),
        command("stop_transfer", sync, stop_transfer),
        command("get_hotkey", sync, get_hotkey),
        command("set_hotkey", sync, set_hotkey),
        command("hotkey_status", sync, hotkey_status),

        command("plugin:event|emit", sync, emit_event),
        command("plugin:event|emit_to", sync, emit_event_to),
        command("plugin:window|set_size", sync, set_window_size),
        command("plugin:window|show", sync, show_window),
        command("plugin:window|hide", sync, hide_window),
        command("plugin:window|set_focus", sync, focus_window),
        command("plugin:opener|open_url", sync, open_url),
        command("plugin:clipboard-manager|write_text", sync, write_clipboard_text),
        command("plugin:autostart|is_enabled", async, autostart_is_enabled),
        command("plugin:autostart|enable", async, autostart_enable),
        command("plugin:autostart|disable", async, autostart_disable),
    };
    // The actions a page may take, by their own names (page_actions(), actions.cpp).
    for (Action action : page_actions()) rows.push_back(action_command(action));
    return rows;
}

const std::vector<Command>& table() {
    static const std::vector<Command> rows = commands();
    return rows;
}

// Both windows are granted the same built-in commands, each of them a row of the table above.
// Reading the clipboard, the shortcut facility, window creation and closing are granted to none.
// Listening for events needs no grant: the page's runtime keeps its listeners itself.
const std::set<std::string_view> kPageCapability = {
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:window|show",
    "plugin:window|hide",
    "plugin:window|set_focus",
    "plugin:window|set_size",
    "plugin:opener|open_url",
    "plugin:clipboard-manager|write_text",
    "plugin:autostart|is_enabled",
    "plugin:autostart|enable",
    "plugin:autostart|disable",
};

const std::map<std::string_view, const std::set<std::string_view>*> kPermissions = {
    {kMainWindow, &kPageCapability},
    {kQuickAskWindow, &kPageCapability},
};

}  // namespace

std::span<const Command> command_table() { return table(); }

std::vector<std::string_view> granted_commands(std::string_view window) {
    auto granted = kPermissions.find(window);
    if (granted == kPermissions.end()) return {};
    return {granted->second->begin(), granted->second->end()};
}

bool permitted(std::string_view window, std::string_view name) {
    if (!name.starts_with("plugin:")) return true;
    auto granted = kPermissions.find(window);
    return granted != kPermissions.end() && granted->second->contains(name);
}

void dispatch_command(AppContext& app, const platform::Invocation& invocation) {
    const std::string& name = invocation.command;
    if (!permitted(invocation.window, name)) {
        return invocation.reply->reject_message("comando não permitido nesta janela: " + name);
    }
    for (const Command& command : table()) {
        if (command.name == name) return command.run(app, invocation);
    }
    invocation.reply->reject_message("comando desconhecido: " + name);
}

}  // namespace velunor::app
