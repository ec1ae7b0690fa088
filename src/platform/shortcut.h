// The global-shortcut facility's grammar, free of any window system.
//
//   shortcut  = *(modifier "+") key
//   modifier  = "ctrl" | "control" | "shift" | "alt" | "option"
//             | "super" | "meta" | "win" | "cmd" | "command"
//             | "cmdorctrl" | "commandorcontrol"      (Control on this system)
//   key       = a letter "a".."z" | a digit "0".."9" | "f1".."f24"
//             | "space" | "enter" | "return" | "tab" | "escape" | "esc" | "backspace"
//             | "delete" | "del" | "insert" | "home" | "end" | "pageup" | "pagedown"
//             | "up" | "down" | "left" | "right" (also "arrowup" and so on)
//             | "plus" | "minus" | "comma" | "period" | "slash" | "backslash" | "semicolon"
//             | "quote" | "backquote" | "bracketleft" | "bracketright" | "equal"
//             | one of the characters - = , . / \ ; ' ` [ ]
//
// Names are case-insensitive and blanks around each part are ignored, so "Ctrl + Shift + Space"
// and "ctrl+shift+space" are the same shortcut; the text itself is never rewritten by the
// parser. Each modifier may appear once. Every key but F1..F24 needs at least one modifier
// besides Shift, so that a shortcut never swallows plain typing or a key other programs need.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velunor::platform {

struct Shortcut {
    enum Modifier : unsigned { ctrl = 1, shift = 2, alt = 4, super = 8 };
    unsigned modifiers = 0;
    // Canonical key name: "a".."z", "0".."9", "f1".."f24", or one of the names above in the
    // lower-case spelling listed first ("enter", "escape", "delete", "up", "minus", ...).
    std::string key;

    bool operator==(const Shortcut&) const = default;
};

// The shortcut, or a description of what is wrong with the text (Portuguese, for the user).
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

enum class ShortcutState { pressed, released };

}  // namespace velunor::platform
