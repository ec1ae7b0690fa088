// Fitting a window's saved place to the monitors there are now: a monitor that was removed, or
// one that shrank, would otherwise bring the window back where nobody can see or reach it.
#pragma once

#include <span>

#include "platform/window_host.h"

namespace velunor::platform {

// `saved` (logical pixels) moved, and shrunk where it must be, to lie wholly inside one of
// `work_areas` (the monitors less their panels): the one it overlaps most, or the first (the
// primary monitor's) when it overlaps none. Unchanged when there is no work area.
Rect fit_to_work_area(Rect saved, std::span<const Rect> work_areas);

}  // namespace velunor::platform
