// The keys of the shortcut grammar under their XKB names: the X11 key grabs look them up, the
// desktop portal receives them in its triggers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/linux/shortcuts/keysym_names.h"

namespace velunor::platform::linux_desktop {
namespace {

// Each spelling goes through parse_shortcut and keysym_name, and Xlib must then know the resulting
// name. XStringToKeysym returns NoSymbol for a name it does not know, so a misspelt name or one in
// the wrong case fails here.
TEST(KeysymNames, EveryKeyTheGrammarAcceptsHasAKeysymTheKeyboardTablesKnow) {
    std::vector<std::string> spellings = {
        "space", "enter", "tab", "escape", "backspace", "delete", "insert", "home", "end", "pageup",
        "pagedown", "up", "down", "left", "right", "plus", "minus", "equal", "comma", "period", "slash",
        "backslash", "semicolon", "quote", "backquote", "bracketleft", "bracketright",
    };
    for (char c = 'a'; c <= 'z'; ++c) spellings.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) spellings.emplace_back(1, c);
    for (int n = 1; n <= 24; ++n) spellings.push_back("f" + std::to_string(n));
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        auto shortcut = parse_shortcut("ctrl+alt+" + spelling);
        ASSERT_TRUE(shortcut) << shortcut.error();
        const std::string name = keysym_name(shortcut->key);
        ASSERT_FALSE(name.empty());
        EXPECT_NE(XStringToKeysym(name.c_str()), static_cast<KeySym>(NoSymbol)) << name;
    }
}

// The modifiers come out in the order CTRL, ALT, SHIFT, LOGO, however they were typed:
// "super+alt+k" gives ALT+LOGO+k. Both super and meta become LOGO, cmdorctrl becomes CTRL, and
// neither capitals nor spaces around the plus signs matter. A letter key stays in lower case, and
// a key without modifiers stands alone, as F12 does.
TEST(PortalTrigger, NamesTheModifiersInCapitalsAndTheKeyByItsKeysym) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ctrl+shift+space", "CTRL+SHIFT+space"},
        {"Shift + Ctrl + Space", "CTRL+SHIFT+space"},
        {"super+alt+k", "ALT+LOGO+k"},
        {"cmdorctrl+Enter", "CTRL+Return"},
        {"ctrl+alt+shift+meta+PageDown", "CTRL+ALT+SHIFT+LOGO+Page_Down"},
        {"F12", "F12"},
        {"ctrl+'", "CTRL+apostrophe"},
        {"alt+`", "ALT+grave"},
        {"ctrl+-", "CTRL+minus"},
    };
    for (const auto& [text, trigger] : cases) {
        SCOPED_TRACE(text);
        auto shortcut = parse_shortcut(text);
        ASSERT_TRUE(shortcut) << shortcut.error();
        EXPECT_EQ(portal_trigger(*shortcut), trigger);
    }
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
