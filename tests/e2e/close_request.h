// Asks a top-level window to close the way a window manager's close button does
// (WM_DELETE_WINDOW), without destroying it.
#pragma once

#include <string>

namespace velunor::e2e {

// The first top-level window whose title is exactly `title`; false when there is none.
bool request_close(const std::string& title);

}  // namespace velunor::e2e
