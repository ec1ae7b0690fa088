// Where the quick-ask window goes: centred across its monitor, its top 18% of the monitor's
// height below the monitor's top edge, in physical pixels.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/window_operations.h"

namespace velunor::app {
namespace {

struct Placement {
    const char* what;
    platform::Rect monitor;
    int window_width;
    Point expected;
};

TEST(QuickAskPlacement, CentresAcrossTheMonitorAndDropsEighteenPercent) {
    const std::vector<Placement> cases = {
        {"1920x1080 at the origin, 680 wide", {0, 0, 1920, 1080}, 680, {620, 194}},
        {"second monitor 2560x1440 at 150%, 1020 wide", {1920, 0, 2560, 1440}, 1020, {2690, 259}},
        {"monitor above and left of the origin", {-1280, -1024, 1280, 1024}, 680, {-980, -840}},
        {"odd spare width truncates toward zero", {0, 0, 1001, 1000}, 680, {160, 180}},
        {"wider than its monitor goes left of the edge", {0, 0, 800, 600}, 1001, {-100, 108}},
        {"odd negative spare truncates toward zero", {100, 0, 800, 600}, 803, {99, 108}},
        {"fraction of the height is dropped", {0, 0, 1366, 767}, 680, {343, 138}},
        {"a sum past the coordinate limit stops at it", {0, INT_MAX - 10, 100, 1000}, 10, {45, INT_MAX}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        const Point at = quickask_position(c.monitor, c.window_width);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

}  // namespace
}  // namespace velunor::app
