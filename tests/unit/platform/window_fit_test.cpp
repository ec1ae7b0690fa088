// A window's saved place fitted to the monitors there are now.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/window_fit.h"

namespace velunor::platform {

// Found by argument-dependent lookup, so beside Rect rather than in the unnamed namespace.
inline bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline void PrintTo(const Rect& r, std::ostream* out) { *out << r.x << "," << r.y << " " << r.width << "x" << r.height; }

namespace {

struct Case {
    const char* what;
    Rect saved;
    std::vector<Rect> areas;
    Rect fitted;
};

// One 1920 x 1080 monitor with a 27-pixel panel at the top; a second one to its right.
const Rect kPrimary{0, 27, 1920, 1053};
const Rect kRight{1920, 0, 1280, 1024};

TEST(WindowFit, TheSavedPlaceIsMovedAndShrunkIntoTheWorkAreaItOverlapsMost) {
    const std::vector<Case> cases = {
        {"inside the primary monitor", {100, 100, 800, 600}, {kPrimary}, {100, 100, 800, 600}},
        {"on a monitor that was removed", {2100, 200, 800, 600}, {kPrimary}, {1120, 200, 800, 600}},
        {"on a monitor left of the primary that was removed", {-1500, 300, 800, 600}, {kPrimary}, {0, 300, 800, 600}},
        {"far below every monitor", {300, 5000, 800, 600}, {kPrimary}, {300, 480, 800, 600}},
        {"under the top panel", {300, 0, 800, 600}, {kPrimary}, {300, 27, 800, 600}},
        {"larger than the monitor", {-50, -50, 2500, 1500}, {kPrimary}, {0, 27, 1920, 1053}},
        {"mostly on the second monitor", {1800, 100, 800, 600}, {kPrimary, kRight}, {1920, 100, 800, 600}},
        {"mostly on the primary one", {1500, 100, 800, 600}, {kPrimary, kRight}, {1120, 100, 800, 600}},
        {"on the second monitor, still there", {2000, 300, 800, 600}, {kPrimary, kRight}, {2000, 300, 800, 600}},
        {"on none of two: to the first", {9000, 9000, 800, 600}, {kPrimary, kRight}, {1120, 480, 800, 600}},
        {"with no monitor known", {9000, 9000, 800, 600}, {}, {9000, 9000, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fit_to_work_area(c.saved, c.areas), c.fitted);
    }
}

}  // namespace
}  // namespace velunor::platform
