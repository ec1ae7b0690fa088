/*
 * Parses the text of a shortcut into a modifier mask and one canonical key name. The text is cut
 * at each "+", and the parts are trimmed and lower-cased; all but the last must name a modifier,
 * and the last must name a key. The lookups compare exact lower-case spellings, so they depend on
 * that preparation. The first rule broken ends the parse with its message.
 */
#include "platform/shortcut.h"

#include <array>
#include <utility>
#include <vector>

#include "common/ascii.h"

namespace velunor::platform {

namespace {

// The result is a view into the caller's text, empty when the text holds only blanks.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Returns the modifier's bit, or 0 for an unknown name, which no real modifier uses. "cmdorctrl"
// gives Control while "cmd" alone gives Super.
unsigned modifier_named(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, unsigned>, 12> kModifiers{{
        {"ctrl", Shortcut::ctrl},
        {"control", Shortcut::ctrl},
        {"cmdorctrl", Shortcut::ctrl},
        {"commandorcontrol", Shortcut::ctrl},
        {"shift", Shortcut::shift},
        {"alt", Shortcut::alt},
        {"option", Shortcut::alt},
        {"super", Shortcut::super},
        {"meta", Shortcut::super},
        {"win", Shortcut::super},
        {"cmd", Shortcut::super},
        {"command", Shortcut::super},
    }};
    for (const auto& [spelling, modifier] : kModifiers) {
        if (name == spelling) return modifier;
    }
    return 0;
}

struct KeyName {
    std::string_view spelling;
    std::string_view key;
};

// Several spellings lead to one key, so "esc" and "escape" compare equal once parsed. "+" has no
// entry because the parser splits on it; that key is written "plus".
constexpr KeyName kNamedKeys[] = {
    {"space", "space"},
    {"enter", "enter"}, {"return", "enter"},
    {"tab", "tab"},
    {"escape", "escape"}, {"esc", "escape"},
    {"backspace", "backspace"},
    {"delete", "delete"}, {"del", "delete"},
    {"insert", "insert"},
    {"home", "home"},
    {"end", "end"},
    {"pageup", "pageup"},
    {"pagedown", "pagedown"},
    {"up", "up"}, {"arrowup", "up"},
    {"down", "down"}, {"arrowdown", "down"},
    {"left", "left"}, {"arrowleft", "left"},
    {"right", "right"}, {"arrowright", "right"},
    {"plus", "plus"},
    {"minus", "minus"}, {"-", "minus"},
    {"equal", "equal"}, {"=", "equal"},
    {"comma", "comma"}, {",", "comma"},
    {"period", "period"}, {".", "period"},
    {"slash", "slash"}, {"/", "slash"},
    {"backslash", "backslash"}, {"\\", "backslash"},
    {"semicolon", "semicolon"}, {";", "semicolon"},
    {"quote", "quote"}, {"'", "quote"},
    {"backquote", "backquote"}, {"`", "backquote"},
    {"bracketleft", "bracketleft"}, {"[", "bracketleft"},
    {"bracketright", "bracketright"}, {"]", "bracketright"},
};

// Expects a name from key_named, which has already checked the range. The digit after the "f"
// tells "f5" from the letter "f".
bool is_function_key(std::string_view key) {
    return key.size() >= 2 && key[0] == 'f' && key[1] >= '1' && key[1] <= '9';
}

// The canonical key, or an empty text when the name is unknown.
std::string key_named(std::string_view name) {
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
        return std::string(name);
    }
    // No named key starts with "f", so a failure here can return at once. Three characters at most
    // keep the number below 100.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return "";
            number = number * 10 + (c - '0');
        }
        // "f12" adds up to 1 * 10 + 2 = 12 and passes; "f25" is out of range, and "f05" is refused
        // for its leading zero, so each function key has a single spelling.
        if (number >= 1 && number <= 24 && name[1] != '0') return std::string(name);
        return "";
    }
    for (const KeyName& named : kNamedKeys) {
        if (name == named.spelling) return std::string(named.key);
    }
    return "";
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
    if (trimmed(text).empty()) return std::unexpected("o atalho está vazio");
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        // For the last part plus is npos, and substr cuts the oversized count to the end of the
        // text. After a trailing "+", start equals the text's length, which substr allows, and the
        // part is empty.
        parts.push_back(ascii::lowered(trimmed(text.substr(start, plus - start))));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Shortcut shortcut;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) return std::unexpected("há um \"+\" sem nome ao lado");
        const unsigned modifier = modifier_named(part);
        // A known key in a modifier's place, as in "a+b", gets a message of its own.
        if (modifier == 0) {
            if (!key_named(part).empty()) return std::unexpected("só pode haver uma tecla além dos modificadores");
            return std::unexpected("modificador desconhecido: \"" + part + "\"");
        }
        // Compares bits and not spellings, so "ctrl+control" counts as a repeat too.
        if (shortcut.modifiers & modifier) return std::unexpected("modificador repetido: \"" + part + "\"");
        shortcut.modifiers |= modifier;
    }
    const std::string& last = parts.back();
    // Reached by "ctrl+", whose parts are "ctrl" and an empty text.
    if (last.empty()) return std::unexpected("falta a tecla depois do último \"+\"");
    if (modifier_named(last) != 0) return std::unexpected("falta a tecla além dos modificadores");
    std::string key = key_named(last);
    if (key.empty()) return std::unexpected("tecla desconhecida: \"" + last + "\"");
    // A grab of a plain key takes it from every program on the desktop: Enter, Tab or an arrow
    // grabbed alone stops working everywhere, at every login. Only the function keys, which
    // nothing types, may stand alone.
    if (!is_function_key(key) && (shortcut.modifiers & ~unsigned{Shortcut::shift}) == 0) {
        // "shift+a" has the mask 2, which is 0 without Shift, and ends here; "ctrl+shift+a" has 3,
        // which leaves 1 and passes.
        return std::unexpected("a tecla \"" + last + "\" precisa de Ctrl, Alt ou Super");
    }
    shortcut.key = std::move(key);
    return shortcut;
}

}  // namespace velunor::platform
