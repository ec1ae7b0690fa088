/*
 * Moves the shortcut's text between the settings file, the desktop's registration and the page.
 * Startup and set_hotkey both go through register_hotkey, which records the outcome in app.hotkey
 * and reports it through `done`. set_hotkey writes the text to the file only after registration
 * succeeds, so a refused one does not replace the stored text.
 */
#include "app/hotkey.h"

#include <iostream>

#include "app/actions.h"
#include "platform/facilities.h"

namespace velunor::app {

std::string stored_hotkey(platform::StoreRegistry& stores) {
    auto settings = stores.open(kSettingsFile);
    if (!settings) return kDefaultHotkey;
    auto value = settings->get("hotkey");
    if (!value || !value->is_string()) return kDefaultHotkey;
    return value->get<std::string>();
}

void register_hotkey(AppContext& app, const std::string& text, std::function<void(std::optional<std::string>)> done) {
    // Parsing comes first so that a bad text leaves the old shortcut and app.hotkey as they were.
    auto shortcut = platform::parse_shortcut(text);
    if (!shortcut) return done("Atalho inválido: " + shortcut.error());
    if (auto failure = app.desktop.unregister_shortcuts()) {
        app.hotkey = HotkeyState::unavailable;
        return done(failure);
    }
    // Set before the call, because the callback may run before register_shortcut returns and
    // pending must not overwrite its outcome.
    app.hotkey = HotkeyState::pending;
    app.desktop.register_shortcut(*shortcut, [&app, done = std::move(done)](std::optional<std::string> refused) {
        app.hotkey = refused ? HotkeyState::unavailable : HotkeyState::active;
        if (refused) return done("Não consegui registrar o atalho: " + *refused);
        done(std::nullopt);
    });
}

void register_stored_hotkey(AppContext& app) {
    register_hotkey(app, stored_hotkey(app.stores), [](std::optional<std::string> failure) {
        if (failure) std::cerr << "aviso: atalho global indisponível (" << *failure << ")" << std::endl;
    });
}

void decode(Arguments& a, SetHotkeyArgs& p) { a.required("hotkey", p.hotkey); }

void get_hotkey(AppContext& app, NoArgs, ReplyPtr reply) { reply->resolve(stored_hotkey(app.stores)); }

void set_hotkey(AppContext& app, SetHotkeyArgs args, ReplyPtr reply) {
    // The text is copied into the callback, since args is gone if the answer comes after this
    // function returns.
    register_hotkey(app, args.hotkey, [&app, text = args.hotkey, reply](std::optional<std::string> failure) {
        if (failure) return reply->reject_message(*failure);
        // The new shortcut holds for this run even when the file cannot be written.
        if (auto settings = app.stores.open(kSettingsFile)) {
            settings->set("hotkey", text);
            settings->save();
        }
        reply->resolve(nullptr);
    });
}

void hotkey_status(AppContext& app, NoArgs, ReplyPtr reply) {
    // Indexed by the numeric value of HotkeyState, so the order must match its enumerators.
    static constexpr const char* kStates[] = {"pending", "active", "unavailable"};
    const std::string command = platform::executable_command() + " " +
                                std::string(option_for(Action::toggle_quickask).value_or("--quick-ask"));
    reply->resolve(platform::Json{{"state", kStates[static_cast<int>(app.hotkey)]}, {"command", command}});
}

}  // namespace velunor::app
