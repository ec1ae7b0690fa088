// The time a launcher writes into a startup-notification id: what a second start's window
// shows itself with, so that the window manager lets it take the focus.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/window_focus.h"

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

}  // namespace
}  // namespace velunor::platform::linux_desktop
