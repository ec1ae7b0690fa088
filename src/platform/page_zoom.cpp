#include "platform/page_zoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velunor::platform {

namespace {
// A scale read back from a file, or summed from floating steps, is a level when this close.
constexpr double kSame = 1e-3;
}  // namespace

double next_zoom(double current, ZoomStep step) {
    const double scale = usable_zoom(current);
    switch (step) {
        case ZoomStep::reset:
            return 1.0;
        case ZoomStep::in:
            for (double level : kZoomLevels) {
                if (level > scale + kSame) return level;
            }
            return std::max(scale, kZoomLevels[std::size(kZoomLevels) - 1]);
        case ZoomStep::out:
            for (auto level = std::rbegin(kZoomLevels); level != std::rend(kZoomLevels); ++level) {
                if (*level < scale - kSame) return *level;
            }
            return std::min(scale, kZoomLevels[0]);
    }
    return scale;
}

double usable_zoom(double remembered) {
    if (!std::isfinite(remembered) || remembered <= 0) return 1.0;
    return std::clamp(remembered, kZoomLevels[0], kZoomLevels[std::size(kZoomLevels) - 1]);
}

}  // namespace velunor::platform
