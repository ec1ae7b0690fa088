// The shortcut grammar: what users type is accepted in any case and spacing, and everything
// else is refused with a reason.
#include <gtest/gtest.h>

#include <vector>

#include "platform/shortcut.h"

namespace velunor::platform {
namespace {

// Two tables are run through parse_shortcut. The first pairs each text with the modifier bits and
// the key name it must come down to, so aliases are checked by their result: Meta gives super,
// option gives alt, return gives "enter". The second pairs each refused text with the exact
// message shown to the user. Both loops put the row's text in the trace, and stop the test at a
// row with the wrong kind of outcome.
struct Accepted {
    const char* text;
    unsigned modifiers;
    const char* key;
};

TEST(ShortcutGrammar, AcceptsWhatUsersType) {
    // F12 may stand alone, while the plain keys in the table of refusals need Ctrl, Alt or Super.
    // Punctuation is stored by name, so "ctrl+-" gives "minus"; the plus key has to be typed as
    // the word, because "ctrl++" is refused.
    const std::vector<Accepted> cases = {
        {"ctrl+shift+space", Shortcut::ctrl | Shortcut::shift, "space"},
        {"Ctrl + Shift + Space", Shortcut::ctrl | Shortcut::shift, "space"},
        {"CONTROL+alt+K", Shortcut::ctrl | Shortcut::alt, "k"},
        {"super+1", Shortcut::super, "1"},
        {"Meta+Enter", Shortcut::super, "enter"},
        {"cmdorctrl+return", Shortcut::ctrl, "enter"},
        {"alt+F4", Shortcut::alt, "f4"},
        {"F12", 0, "f12"},
        {"shift+f24", Shortcut::shift, "f24"},
        {"ctrl+plus", Shortcut::ctrl, "plus"},
        {"ctrl+-", Shortcut::ctrl, "minus"},
        {"ctrl+,", Shortcut::ctrl, "comma"},
        {"ctrl+alt+ArrowUp", Shortcut::ctrl | Shortcut::alt, "up"},
        {"option+Esc", Shortcut::alt, "escape"},
        {"\tctrl+shift+space ", Shortcut::ctrl | Shortcut::shift, "space"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_shortcut(c.text);
        // The streamed operand is evaluated only if the assertion fails, so error() is not called
        // on a result that holds a value.
        ASSERT_TRUE(parsed) << parsed.error();
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(*parsed, (Shortcut{c.modifiers, c.key}));
    }
}

struct Refused {
    const char* text;
    const char* reason;
};

TEST(ShortcutGrammar, RefusesWithAReason) {
    // Aliases are resolved before repeats are looked for, so "control+ctrl+a" reports "ctrl" twice
    // over. Shift does not count as enough of a modifier: "shift+space" is refused just as "a" is.
    // f0 and f25 are the neighbours just outside the function keys.
    const std::vector<Refused> cases = {
        {"", "o atalho está vazio"},
        {"   ", "o atalho está vazio"},
        {"ctrl+shift", "falta a tecla além dos modificadores"},
        {"ctrl+", "falta a tecla depois do último \"+\""},
        {"ctrl++", "há um \"+\" sem nome ao lado"},
        {"+a", "há um \"+\" sem nome ao lado"},
        {"ctrl+ctrl+a", "modificador repetido: \"ctrl\""},
        {"control+ctrl+a", "modificador repetido: \"ctrl\""},
        {"hyper+a", "modificador desconhecido: \"hyper\""},
        {"a+b", "só pode haver uma tecla além dos modificadores"},
        {"ctrl+banana", "tecla desconhecida: \"banana\""},
        {"ctrl+f25", "tecla desconhecida: \"f25\""},
        {"ctrl+f0", "tecla desconhecida: \"f0\""},
        {"ctrl+ç", "tecla desconhecida: \"ç\""},
        {"a", "a tecla \"a\" precisa de Ctrl, Alt ou Super"},
        {"shift+space", "a tecla \"space\" precisa de Ctrl, Alt ou Super"},
        // A plain key grabbed on the root window is taken from every program on the desktop.
        {"Enter", "a tecla \"enter\" precisa de Ctrl, Alt ou Super"},
        {"Tab", "a tecla \"tab\" precisa de Ctrl, Alt ou Super"},
        {"Backspace", "a tecla \"backspace\" precisa de Ctrl, Alt ou Super"},
        {"Escape", "a tecla \"escape\" precisa de Ctrl, Alt ou Super"},
        {"Up", "a tecla \"up\" precisa de Ctrl, Alt ou Super"},
        {"Shift+Tab", "a tecla \"tab\" precisa de Ctrl, Alt ou Super"},
        {"shift+delete", "a tecla \"delete\" precisa de Ctrl, Alt ou Super"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_shortcut(c.text);
        // Fatal, because error() on the next line may be read only when there is no value.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.reason);
    }
}

}  // namespace
}  // namespace velunor::platform
