#include "app/hotkey.h"

#include <iostream>

namespace velunor::app {

std::string stored_hotkey(platform::StoreRegistry& stores) {
    auto settings = stores.open(kSettingsFile);
    if (!settings) return kDefaultHotkey;
    auto value = settings->get("hotkey");
    if (!value || !value->is_string()) return kDefaultHotkey;
    return value->get<std::string>();
}

std::optional<std::string> register_hotkey(platform::Desktop& desktop, const std::string& text) {
    auto shortcut = platform::parse_shortcut(text);
    if (!shortcut) return "Atalho inválido: " + shortcut.error();
    if (auto failure = desktop.unregister_shortcuts()) return failure;
    if (auto refused = desktop.register_shortcut(*shortcut)) return "Não consegui registrar o atalho: " + *refused;
    return std::nullopt;
}

void register_stored_hotkey(AppContext& app) {
    if (auto failure = register_hotkey(app.desktop, stored_hotkey(app.stores))) {
        std::cerr << "aviso: atalho global indisponível (" << *failure << ")" << std::endl;
    }
}

void decode(Arguments& a, SetHotkeyArgs& p) { a.required("hotkey", p.hotkey); }

void get_hotkey(AppContext& app, NoArgs, ReplyPtr reply) { reply->resolve(stored_hotkey(app.stores)); }

void set_hotkey(AppContext& app, SetHotkeyArgs args, ReplyPtr reply) {
    if (auto failure = register_hotkey(app.desktop, args.hotkey)) return reply->reject_message(*failure);
    // The new shortcut holds for this run even when the file cannot be written.
    if (auto settings = app.stores.open(kSettingsFile)) {
        settings->set("hotkey", args.hotkey);
        settings->save();
    }
    reply->resolve(nullptr);
}

}  // namespace velunor::app
