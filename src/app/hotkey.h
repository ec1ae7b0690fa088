// The global shortcut's text and registration, and "settings.json", where the text is kept
// exactly as the user gave it. What a press does is in actions.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/command_binding.h"
#include "platform/shortcut.h"

namespace velunor::app {

inline constexpr const char* kDefaultHotkey = "ctrl+shift+space";
inline constexpr const char* kSettingsFile = "settings.json";

// The text under "hotkey" in the settings file when it is a string (an empty one included),
// else kDefaultHotkey.
std::string stored_hotkey(platform::StoreRegistry& stores);

// Parses and registers `text` in place of the shortcut held so far; `done` gets nothing on
// success, else the message for the user: "Atalho inválido: {}" (nothing changed), the
// facility's own text when the old shortcut cannot be released, "Não consegui registrar o
// atalho: {}" (no shortcut is active any more). `done` may run before this returns.
void register_hotkey(AppContext& app, const std::string& text, std::function<void(std::optional<std::string>)> done);

// The setup step's part: registers the stored shortcut; a failure is only a warning line on
// standard error.
void register_stored_hotkey(AppContext& app);

struct SetHotkeyArgs { std::string hotkey; };
void decode(Arguments& a, SetHotkeyArgs& p);

void get_hotkey(AppContext& app, NoArgs, ReplyPtr reply);
void set_hotkey(AppContext& app, SetHotkeyArgs args, ReplyPtr reply);
// {"state": "active" | "pending" | "unavailable", "command": the command line that toggles the
// quick-ask window, for the desktop's own keyboard settings}.
void hotkey_status(AppContext& app, NoArgs, ReplyPtr reply);

}  // namespace velunor::app
