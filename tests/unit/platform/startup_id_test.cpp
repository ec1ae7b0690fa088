// The time a launcher writes into a startup-notification id: what a second start's window
// shows itself with, so that the window manager lets it take the focus. A time is never later
// than the server's clock, and GTK is handed an id carrying only the time read here.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/windows/window_focus.h"

namespace velunor::platform::linux_desktop {
namespace {

TEST(StartupIdTime, IsTheNumberAfterTheLastTimeMarkOrNothing) {
    const std::vector<std::pair<const char*, std::uint32_t>> cases = {
        {"launcher-1234-host-velunor-desktop-0_TIME56789", 56789},
        {"a_TIME1_TIME4294967295", 4294967295u},
        {"_TIME0", 0},
        {"no-time-here", 0},
        {"x_TIME", 0},
        {"x_TIME12ab", 0},
        {"x_TIME-5", 0},
        {"x_TIME4294967296", 0},  // past a server time's 32 bits
        {"", 0},
    };
    for (const auto& [id, time] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(startup_id_time(id), time);
    }
}

TEST(StartupIdTime, IsNeverLaterThanTheServersClockAcrossTheWrap) {
    struct Case {
        const char* what;
        std::uint32_t claimed, now, expected;
    };
    const std::vector<Case> cases = {
        {"earlier", 1000, 5000, 1000},
        {"equal", 5000, 5000, 5000},
        {"later", 9000, 5000, 5000},
        {"later by just under half the range", 5000 + 0x7fffffffu, 5000, 5000},
        {"later across the wrap", 10, 0xfffffff0u, 0xfffffff0u},
        {"earlier across the wrap", 0xfffffff0u, 10, 0xfffffff0u},
        {"none", 0, 5000, 0},
        {"none, with the clock past half its range", 0, 0x90000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(time_no_later_than(c.claimed, c.now), c.expected);
    }
}

TEST(StartupIdTime, TheIdGtkIsGivenCarriesOnlyATimeNoLaterThanNow) {
    constexpr std::uint32_t now = 5000;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"launcher-1234-host-velunor-desktop-0_TIME4999", "launcher-1234-host-velunor-desktop-0_TIME4999"},
        {"launcher-1234_TIME5000", "launcher-1234_TIME5000"},
        {"launcher-1234_TIME99999999", "launcher-1234_TIME5000"},
        {"_TIME2000000000", "_TIME5000"},            // an id that is only a time
        {"_TIME4294967000", "_TIME4294967000"},      // earlier, across the wrap
        {"a_TIME1_TIME0xfffffff0", "a_TIME1_TIME0"},  // GTK would read hexadecimal,
        {"a_TIME04000", "a_TIME4000"},                // octal,
        {"a_TIME12ab", "a_TIME0"},                    // a number before other text
        {"a_TIME", "a_TIME0"},
        {"no-time-here", "no-time-here"},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(startup_id_no_later_than(id, now), expected);
    }
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
