/*
 * Picks the work area that shares the most surface with a saved rectangle, then shrinks and shifts
 * the rectangle into it.
 */
#include "platform/window_fit.h"

#include <algorithm>

namespace velunor::platform {

namespace {

long overlap(const Rect& a, const Rect& b) {
    // Held at 0, since two negative extents would multiply into a positive overlap.
    const long width = std::max(0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x));
    const long height = std::max(0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
    return width * height;
}

}  // namespace

Rect fit_to_work_area(Rect saved, std::span<const Rect> work_areas) {
    if (work_areas.empty()) return saved;
    const Rect* area = &work_areas.front();
    for (const Rect& candidate : work_areas) {
        // Strictly greater, so a tie, or no overlap at all, keeps the earlier area.
        if (overlap(saved, candidate) > overlap(saved, *area)) area = &candidate;
    }
    Rect fitted = saved;
    fitted.width = std::min(saved.width, area->width);
    fitted.height = std::min(saved.height, area->height);
    // The width is cut first, so the upper bound cannot fall below the lower, as std::clamp
    // requires.
    fitted.x = std::clamp(saved.x, area->x, area->x + area->width - fitted.width);
    fitted.y = std::clamp(saved.y, area->y, area->y + area->height - fitted.height);
    return fitted;
}

}  // namespace velunor::platform
