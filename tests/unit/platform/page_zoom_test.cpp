// The zoom keys' steps, and the page scale a window remembers across restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/linux/windows/window_state.h"
#include "platform/page_zoom.h"

namespace velunor::platform {
namespace {

struct StepCase {
    double from;
    ZoomStep step;
    double to;
};

TEST(PageZoom, StepsToTheNextLevelAndStopsAtTheEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const StepCase cases[] = {
        {1.0, ZoomStep::in, 1.1},       {1.1, ZoomStep::in, 1.25},   {1.0, ZoomStep::out, 0.9},
        {0.9, ZoomStep::out, 0.8},      {3.0, ZoomStep::in, 3.0},    {0.5, ZoomStep::out, 0.5},
        {1.3, ZoomStep::in, 1.5},       {1.3, ZoomStep::out, 1.25},  {1.7499999, ZoomStep::in, 2.0},
        {2.5, ZoomStep::reset, 1.0},    {9.0, ZoomStep::out, 2.5},   {nan, ZoomStep::in, 1.1},
        {-1.0, ZoomStep::out, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " step " << static_cast<int>(c.step));
        EXPECT_DOUBLE_EQ(next_zoom(c.from, c.step), c.to);
    }
}

// A scale past either end is clamped to it, so 40 gives 3.0 and 0.01 gives 0.5. Zero and infinity
// are not clamped but fall back to 1.0.
TEST(PageZoom, ARememberedScaleIsHeldWithinTheLevels) {
    EXPECT_DOUBLE_EQ(usable_zoom(1.25), 1.25);
    EXPECT_DOUBLE_EQ(usable_zoom(40), 3.0);
    EXPECT_DOUBLE_EQ(usable_zoom(0.01), 0.5);
    EXPECT_DOUBLE_EQ(usable_zoom(0), 1.0);
    EXPECT_DOUBLE_EQ(usable_zoom(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(PageZoom, TheWindowStateFileKeepsTheScaleAndIgnoresANonNumber) {
    const auto dir = std::filesystem::temp_directory_path() / ("velunor-zoom-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / ".window-state.json";

    linux_desktop::WindowState main;
    main.width = 900;
    main.zoom = 1.25;
    ASSERT_TRUE(linux_desktop::write_window_state(file, {{"main", main}}));
    EXPECT_DOUBLE_EQ(linux_desktop::read_window_state(file).at("main").zoom, 1.25);

    // A scale of the wrong type costs only the scale, not the window's entry: at() below would
    // throw if "main" or "old" had been dropped.
    std::ofstream(file) << R"({"main": {"width": 900, "height": 600, "zoom": "grande"}, "old": {"width": 1}})";
    const auto read = linux_desktop::read_window_state(file);
    EXPECT_DOUBLE_EQ(read.at("main").zoom, 1.0);
    EXPECT_DOUBLE_EQ(read.at("old").zoom, 1.0);  // a file from before the scale was kept
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velunor::platform
