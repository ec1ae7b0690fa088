/*
 * Translates the shortcut grammar's key names into keysym names and builds portal trigger strings
 * from them. Letters and digits pass through, function keys are built by rule, and the rest is
 * looked up in two tables; a trigger puts the modifier names before that result.
 */
#include "platform/linux/shortcuts/keysym_names.h"

#include <array>
#include <utility>

namespace velunor::platform::linux_desktop {

namespace {

// Every canonical key whose keysym is not spelt the same way.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kRenamed{{
    {"enter", "Return"},      {"tab", "Tab"},
    {"escape", "Escape"},     {"backspace", "BackSpace"},
    {"delete", "Delete"},     {"insert", "Insert"},
    {"home", "Home"},         {"end", "End"},
    {"pageup", "Page_Up"},    {"pagedown", "Page_Down"},
    {"up", "Up"},             {"down", "Down"},
    {"left", "Left"},         {"right", "Right"},
    {"quote", "apostrophe"},  {"backquote", "grave"},
}};

// Spelt the same as the keysym.
constexpr std::array<std::string_view, 11> kSame{
    "space", "plus", "minus", "equal", "comma", "period", "slash", "backslash", "semicolon",
    "bracketleft", "bracketright",
};

// Accepts f1 to f99 and refuses a leading zero: "f12" passes, "f0" and "f01" do not. A lone "f" is
// too short and stays a letter.
bool is_function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    return key[1] != '0';
}

}  // namespace

// Matching is case-sensitive and expects lower case, so "A" falls through every branch and gives
// an empty string.
std::string keysym_name(std::string_view key) {
    if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9'))) {
        return std::string(key);
    }
    if (is_function_key(key)) return "F" + std::string(key.substr(1));
    for (const auto& [name, keysym] : kRenamed) {
        if (key == name) return std::string(keysym);
    }
    for (std::string_view name : kSame) {
        if (key == name) return std::string(name);
    }
    return {};
}

std::string portal_trigger(const Shortcut& shortcut) {
    std::string trigger;
    constexpr std::array<std::pair<unsigned, std::string_view>, 4> kModifiers{{
        {Shortcut::ctrl, "CTRL"}, {Shortcut::alt, "ALT"}, {Shortcut::shift, "SHIFT"}, {Shortcut::super, "LOGO"},
    }};
    // Table order, not bit order, decides the output: super and ctrl with "f4" give
    // "CTRL+LOGO+F4".
    for (const auto& [modifier, name] : kModifiers) {
        if (shortcut.modifiers & modifier) trigger.append(name).append("+");
    }
    return trigger + keysym_name(shortcut.key);
}

}  // namespace velunor::platform::linux_desktop
