// Every way in reaches its action through the action table, and the user's gesture reaches the
// window the action raises.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/actions.h"
#include "app/command_table.h"
#include "fake_desktop.h"

namespace velunor::app {
namespace {

using platform::Activation;
using platform::ShortcutState;
using platform::TrayEvent;
using testing_support::FakeDesktop;

// Wires a fake desktop to the shell's callbacks as the program would, so a test fires a callback
// on shell_ or on a tray configuration and then reads what the desktop recorded.
class WaysIn : public testing::Test {
protected:
    WaysIn() {
        auto fake = std::make_unique<FakeDesktop>();
        // The raw pointer is taken before the move empties fake; it keeps the recording fields
        // within reach, which the owner's base type doesn't offer.
        desktop_ = fake.get();
        owner_ = std::move(fake);
        connect_ways_in(shell_, owner_);
    }

    // Declared ahead of shell_, so the callbacks are destroyed before the desktop they were
    // connected to.
    std::unique_ptr<platform::Desktop> owner_;
    FakeDesktop* desktop_ = nullptr;
    platform::DesktopOptions shell_;
};

// Compared as whole lists, so the order counts: the main window is shown and unminimized before it
// gets the focus.
const std::vector<std::string> kShowsMain = {"show main", "unminimize main", "focus main"};
const std::vector<std::string> kShowsQuickAsk = {"show quickask", "focus quickask"};

// act receives both the tray configuration and the shell options and uses whichever its way in
// belongs to. An empty calls list means that the desktop must not be touched at all.
struct Case {
    const char* way_in;
    std::function<void(platform::TrayConfig&, platform::DesktopOptions&)> act;
    std::vector<std::string> calls;
};

TEST_F(WaysIn, EachReachesItsAction) {
    const TrayEvent left_up{TrayEvent::Button::left};
    // The shortcut acts on the press alone, otherwise one keystroke would toggle twice. Menu ids
    // without an action, the separator's empty one included, do nothing, whereas a launch naming
    // no permitted action still shows the main window. Closing the main window returns true and
    // hides it; closing quick-ask returns false and records no call.
    const std::vector<Case> cases = {
        {"tray menu open", [](auto& tray, auto&) { tray.on_menu("open", {}); }, kShowsMain},
        {"tray menu quickask", [](auto& tray, auto&) { tray.on_menu("quickask", {}); }, kShowsQuickAsk},
        {"tray menu unknown id", [](auto& tray, auto&) { tray.on_menu("bogus", {}); }, {}},
        {"tray menu separator", [](auto& tray, auto&) { tray.on_menu("", {}); }, {}},
        {"tray left click released", [&](auto& tray, auto&) { tray.on_event(left_up); }, kShowsMain},
        {"tray middle click", [](auto& tray, auto&) { tray.on_event({TrayEvent::Button::middle}); }, {}},
        {"shortcut pressed", [](auto&, auto& shell) { shell.on_shortcut(ShortcutState::pressed, {}); },
         kShowsQuickAsk},
        {"shortcut released", [](auto&, auto& shell) { shell.on_shortcut(ShortcutState::released, {}); }, {}},
        {"second start", [](auto&, auto& shell) { shell.on_launch("", {}); }, kShowsMain},
        {"--quick-ask", [](auto&, auto& shell) { shell.on_launch("toggle_quickask", {}); }, kShowsQuickAsk},
        {"--show", [](auto&, auto& shell) { shell.on_launch("show_main_window", {}); }, kShowsMain},
        // A request over the session bus may name any action; only the command line's run.
        {"a start asking to quit", [](auto&, auto& shell) { shell.on_launch("quit", {}); }, kShowsMain},
        {"main window closed", [](auto&, auto& shell) { EXPECT_TRUE(shell.on_close_request("main")); },
         {"hide main"}},
        {"quick-ask window closed",
         [](auto&, auto& shell) { EXPECT_FALSE(shell.on_close_request("quickask")); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way_in);
        // The fixture's desktop serves all the rows, so its records are emptied for each one. The
        // toggle rows expect a showing, which relies on visible staying false throughout.
        desktop_->calls.clear();
        desktop_->emitted.clear();
        auto tray = tray_config(*desktop_);
        c.act(tray, shell_);
        EXPECT_EQ(desktop_->calls, c.calls);
        // The quick-ask page hears of every showing, and only of those.
        EXPECT_EQ(desktop_->emitted.size(), c.calls == kShowsQuickAsk ? 1u : 0u);
        // quit_status is empty until something asks the loop to end, so even a status of 0 would
        // fail here.
        EXPECT_FALSE(desktop_->quit_status);
    }
}

TEST_F(WaysIn, TheToggleHidesAVisibleQuickAskWindow) {
    // Set once for both toggles: the second hide is expected because visible is still true after
    // the first. The shortcut and the tray entry must behave alike.
    desktop_->visible = true;
    shell_.on_shortcut(ShortcutState::pressed, {});
    tray_config(*desktop_).on_menu("quickask", {});
    EXPECT_EQ(desktop_->calls, (std::vector<std::string>{"hide quickask", "hide quickask"}));
    EXPECT_TRUE(desktop_->emitted.empty());
}

TEST_F(WaysIn, SairEndsTheLoopWithStatusZero) {
    tray_config(*desktop_).on_menu("quit", {});
    // An empty optional doesn't equal 0, so this checks both that the quit was asked for and its
    // status.
    EXPECT_EQ(desktop_->quit_status, 0);
    EXPECT_TRUE(desktop_->calls.empty());
}

TEST_F(WaysIn, TheGestureReachesTheWindowRaised) {
    const Activation gesture{.timestamp = 4242, .token = "velunor-test_TIME4242"};
    // The closures run later, in the loop, and cover ways that raise either window, so the gesture
    // has to survive both paths.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"tray menu", [&] { tray_config(*desktop_).on_menu("open", gesture); }},
        {"tray click", [&] {
             // A click carries its gesture inside the event, where the other ways take it as an
             // argument.
             TrayEvent click{TrayEvent::Button::left};
             click.activation = gesture;
             tray_config(*desktop_).on_event(click);
         }},
        {"shortcut", [&] { shell_.on_shortcut(ShortcutState::pressed, gesture); }},
        {"second start", [&] { shell_.on_launch("", gesture); }},
        {"command line", [&] { shell_.on_launch("toggle_quickask", gesture); }},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        // Cleared each time, or the gesture left by the previous way would pass for this one's.
        desktop_->focused_with = {};
        act();
        EXPECT_EQ(desktop_->focused_with.timestamp, 4242u);
        EXPECT_EQ(desktop_->focused_with.token, gesture.token);
    }
}

TEST(CommandLine, OptionsNameTheirActions) {
    std::vector<std::string> rows;
    for (const CommandLineOption& entry : command_line_options()) {
        rows.push_back(std::string(entry.option) + "=" + std::string(action_name(entry.action)));
        EXPECT_FALSE(entry.help.empty());
        // Compares addresses: the lookup must return the table's own entry. The loop variable has
        // to be a reference for this, since a copy would have another address.
        EXPECT_EQ(command_line_option(entry.option), &entry);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"--quick-ask=toggle_quickask", "--show=show_main_window"}));
    EXPECT_EQ(option_for(Action::toggle_quickask), "--quick-ask");
    // Quitting has no option in either direction, in line with the launch row above where "quit"
    // only shows the main window.
    EXPECT_EQ(option_for(Action::quit), std::nullopt);
    EXPECT_EQ(command_line_option("--quit"), nullptr);
}

TEST(TrayMenu, RowsAreOpenQuickAskSeparatorSair) {
    FakeDesktop desktop;
    const auto config = tray_config(desktop);
    EXPECT_EQ(config.id, "tray");
    EXPECT_EQ(config.tooltip, "Velunor");
    EXPECT_FALSE(config.icon_png.empty());
    std::vector<std::string> rows;
    for (const auto& entry : config.menu) rows.push_back(entry.id + "=" + entry.label);
    // The bare "=" is the separator, a row whose id and label are both empty. Comparing the joined
    // rows fixes their order as well as their text.
    EXPECT_EQ(rows, (std::vector<std::string>{"open=Abrir o Velunor", "quickask=Pergunta rápida", "=", "quit=Sair"}));
}

TEST(ActionTable, NamesEachActionOnceAndThePageCommandsByTheirNames) {
    std::set<std::string_view> names;
    for (const ActionEntry& entry : action_table()) {
        // insert reports false in second for a name already present, which exposes a duplicate.
        EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
        EXPECT_EQ(action_name(entry.action), entry.name);
    }
    std::set<std::string_view> commands;
    for (const Command& command : command_table()) commands.insert(command.name);
    // Actions offered to the page must exist as commands under the same name, while "quit" must
    // not be a command at all.
    for (Action action : page_actions()) EXPECT_TRUE(commands.contains(action_name(action))) << action_name(action);
    EXPECT_FALSE(commands.contains("quit"));
}

}  // namespace
}  // namespace velunor::app
