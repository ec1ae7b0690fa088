// How often an upload's progress goes to the page.
#include <gtest/gtest.h>

#include "service/progress_pacer.h"

namespace velunor::service {
namespace {

using namespace std::chrono_literals;

TEST(ProgressPacer, LetsTheFirstReportThroughThenOnePer100MsAndAlwaysTheLast) {
    struct Step {
        std::chrono::milliseconds at;
        std::size_t sent;
        bool due;
    };
    const std::vector<Step> steps = {
        {0ms, 64, true},      // the first, at once: the page learns the size
        {10ms, 128, false},
        {99ms, 192, false},
        {100ms, 256, true},   // 100 ms after the last report
        {150ms, 320, false},
        {150ms, 320, false},  // the same figure is never told twice
        {205ms, 384, true},
        {210ms, 1000, true},  // the whole form: told even 5 ms after the last
        {300ms, 1000, false}, // and not again
        {320ms, 500, true},   // a redirect sends the body again from its start
    };
    ProgressPacer pacer;
    const auto origin = ProgressPacer::Clock::time_point{} + 1h;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.at.count()) + " ms, " + std::to_string(step.sent));
        EXPECT_EQ(pacer.due(step.sent, 1000, origin + step.at), step.due);
    }
}

}  // namespace
}  // namespace velunor::service
