#include "app/command_table.h"

#include <algorithm>

#include "app/actions.h"
#include "app/answer_notices.h"
#include "app/conversation_export.h"
#include "app/desktop_commands.h"
#include "app/drafts.h"
#include "app/hotkey.h"
#include "app/proxy_commands.h"
#include "app/service_commands.h"
#include "app/window_table.h"

namespace velunor::app {

namespace {

using enum Runs;

// A page command that performs an action of the same name; it takes no arguments, answers null
// and knows nothing of the user's gesture.
Command action_command(Action action) {
    return detail::bind<NoArgs>(
        action_name(action), sync,
        [action](AppContext& app, const Caller&, NoArgs, ReplyPtr reply) {
            perform(app.desktop, action);
            reply->resolve(nullptr);
        },
        kEveryWindow);
}

// The desktop's commands are granted to both pages by name. Reading the clipboard, the shortcut
// facility, window creation and closing have no row, so no window may call them. Listening for
// events needs no grant: the page's runtime keeps its listeners itself.
const Callers kPages{.every_window = false, .windows = {kMainWindow, kQuickAskWindow}};
// Saving a file and printing open dialogs modal to the main window; the quick-ask window, which
// hides when it loses the focus, has no conversation to take out.
const Callers kMainOnly{.every_window = false, .windows = {kMainWindow}};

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
        command("get_proxy", sync, get_proxy),
        command("set_proxy", sync, set_proxy),
        command("proxy_auth_question", sync, proxy_auth_question),
        command("answer_proxy_auth", sync, answer_proxy_auth),
        command("cancel_proxy_auth", sync, cancel_proxy_auth),
        command("get_answer_notices", sync, get_answer_notices),
        command("set_answer_notices", async, set_answer_notices),
        command("get_drafts", async, get_drafts),
        command("set_draft", async, set_draft),
        command("export_conversation", sync, export_conversation, kMainOnly),
        command("print_conversation", sync, print_conversation, kMainOnly),

        command("plugin:event|emit", sync, emit_event, kPages),
        command("plugin:event|emit_to", sync, emit_event_to, kPages),
        command("plugin:window|set_size", sync, set_window_size, kPages),
        command("plugin:window|show", sync, show_window, kPages),
        command("plugin:window|hide", sync, hide_window, kPages),
        command("plugin:window|set_focus", sync, focus_window, kPages),
        command("plugin:opener|open_url", sync, open_url, kPages),
        command("plugin:clipboard-manager|write_text", sync, write_clipboard_text, kPages),
        command("plugin:autostart|is_enabled", async, autostart_is_enabled, kPages),
        command("plugin:autostart|enable", async, autostart_enable, kPages),
        command("plugin:autostart|disable", async, autostart_disable, kPages),
    };
    // The actions a page may take, by their own names (page_actions(), actions.cpp).
    for (Action action : page_actions()) rows.push_back(action_command(action));
    return rows;
}

const std::vector<Command>& table() {
    static const std::vector<Command> rows = commands();
    return rows;
}

}  // namespace

std::span<const Command> command_table() { return table(); }

bool Callers::admit(std::string_view window) const {
    return every_window || std::ranges::find(windows, window) != windows.end();
}

std::vector<std::string_view> granted_commands(std::string_view window) {
    std::vector<std::string_view> granted;
    for (const Command& command : table()) {
        if (!command.callers.every_window && command.callers.admit(window)) granted.push_back(command.name);
    }
    std::ranges::sort(granted);
    return granted;
}

void dispatch_command(AppContext& app, const platform::Invocation& invocation) {
    const std::string& name = invocation.command;
    const std::string denied = "comando não permitido nesta janela: " + name;
    for (const Command& command : table()) {
        if (command.name != name) continue;
        if (!command.callers.admit(invocation.window)) return invocation.reply->reject_message(denied);
        return command.run(app, invocation);
    }
    // The page's runtime knows more of the desktop's "plugin:" commands than the shell has rows
    // for; those are answered as not granted, so a page cannot tell a missing one from a refused.
    if (name.starts_with("plugin:")) return invocation.reply->reject_message(denied);
    invocation.reply->reject_message("comando desconhecido: " + name);
}

}  // namespace velunor::app
