// The global shortcut's text and registration, and "settings.json", where the text is kept
// exactly as the user gave it. What a press does is in actions.cpp.
#pragma once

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

// Parses and registers `text` in place of the shortcut held so far. Nothing on success, else the
// message for the user: "Atalho inválido: {}" (nothing changed), the facility's own text when
// the old shortcut cannot be released, "Não consegui registrar o atalho: {}" (no shortcut is
// active any more).
std::optional<std::string> register_hotkey(platform::Desktop& desktop, const std::string& text);

// The setup step's part: registers the stored shortcut; a failure is only a warning line on
// standard error.
void register_stored_hotkey(AppContext& app);

struct SetHotkeyArgs { std::string hotkey; };
void decode(Arguments& a, SetHotkeyArgs& p);

void get_hotkey(AppContext& app, NoArgs, ReplyPtr reply);
void set_hotkey(AppContext& app, SetHotkeyArgs args, ReplyPtr reply);

}  // namespace velunor::app
