// The 32 × 32 application icon (PNG), compiled in: the default window icon and the tray icon.
#pragma once

#include <string_view>

namespace velunor::app {

std::string_view application_icon_png();

}  // namespace velunor::app
