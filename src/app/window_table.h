// The two windows of the program, created at start in this order.
#pragma once

#include <vector>

#include "platform/window_host.h"

namespace velunor::app {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kQuickAskWindow = "quickask";

const std::vector<platform::WindowConfig>& window_table();

}  // namespace velunor::app
