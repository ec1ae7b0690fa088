/*
 * Shows, hides and places the main and quick-ask windows for the callers that hold a desktop. The
 * quick-ask toggle computes its position afresh from the current monitor each time it opens.
 */
#include "app/window_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/window_table.h"
#include "platform/events.h"

namespace velunor::app {

namespace {
constexpr double kQuickAskTop = 0.18;
constexpr int kQuickAskFallbackWidth = 680;
}  // namespace

void show_main_window(platform::Desktop& desktop, const platform::Activation& activation) {
    desktop.show(kMainWindow);
    desktop.unminimize(kMainWindow);
    desktop.focus(kMainWindow, activation);
}

// Centres across and sets the top 18% down. For a 1920 by 1080 monitor at 0,0 and a width of 680,
// spare is 1240, so x is 620 and y is 194. With a width of 1000 on an 800 monitor, spare is -200
// and x is -100.
Point quickask_position(const platform::Rect& monitor, int window_width) {
    const auto to_int32 = [](double value) {
        // Converting a double outside the integer's range is undefined, so the clamp must come
        // before the cast.
        return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                    static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    };
    // A window wider than its monitor goes left of the monitor's edge.
    const auto spare = static_cast<std::int32_t>(static_cast<std::int64_t>(monitor.width) - window_width);
    const std::int32_t offset = to_int32(std::trunc(monitor.height * kQuickAskTop));
    // Sums near the limits of a coordinate stop at them rather than wrap around.
    return {to_int32(static_cast<double>(monitor.x) + spare / 2), to_int32(static_cast<double>(monitor.y) + offset)};
}

void toggle_quickask(platform::Desktop& desktop, const platform::Activation& activation) {
    if (!desktop.exists(kQuickAskWindow)) return;
    // A visibility that cannot be read counts as hidden, so the toggle shows the window.
    if (desktop.is_visible(kQuickAskWindow).value_or(false)) {
        desktop.hide(kQuickAskWindow);
        return;
    }
    // The move comes before the show, so the window does not appear at its old place first.
    // Without a monitor it is shown unmoved.
    if (auto monitor = desktop.monitor_of(kQuickAskWindow)) {
        const int width = desktop.outer_width(kQuickAskWindow).value_or(kQuickAskFallbackWidth);
        const Point at = quickask_position(*monitor, width);
        desktop.move(kQuickAskWindow, at.x, at.y);
    }
    desktop.show(kQuickAskWindow);
    desktop.focus(kQuickAskWindow, activation);
    desktop.emit(std::nullopt, platform::events::kQuickAskFocus, nullptr);
}

void hide_quickask(platform::Desktop& desktop) { desktop.hide(kQuickAskWindow); }

void hide_main_window(platform::Desktop& desktop) { desktop.hide(kMainWindow); }

}  // namespace velunor::app
