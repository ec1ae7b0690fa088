// The scale of a window's page, as the zoom keys step it, free of any window system.
#pragma once

namespace velunor::platform {

// The scales the zoom keys step through, smallest to largest; 1 is the page as drawn.
inline constexpr double kZoomLevels[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

enum class ZoomStep { in, out, reset };

// The scale after one press: the next level above (in) or below (out) the current scale, which
// need not be a level itself; the largest and smallest levels stay where they are; reset is 1.
double next_zoom(double current, ZoomStep step);

// A remembered scale made safe to apply: not a number, or not above zero, is 1; anything else is
// held between the smallest and largest level.
double usable_zoom(double remembered);

}  // namespace velunor::platform
