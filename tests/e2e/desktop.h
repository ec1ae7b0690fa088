// The user's desktop around the program under test (the Xvfb display of tests/support/with-desktop):
// real XDND drops from another program, and screenshots.
#pragma once

#include <string>
#include <vector>

namespace velunor::e2e {

// Drags the files from a drag-source window at the screen's top-left corner and drops them at
// (x, y) in screen pixels, moving the pointer the way a hand would. False when the drag source
// did not come up.
bool drop_files(const std::vector<std::string>& paths, int x, int y);

// Saves the whole screen as NAME.png in $VELUNOR_SCREENSHOT_DIR; does nothing when it is unset.
void screenshot(const std::string& name);

}  // namespace velunor::e2e
