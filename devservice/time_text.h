// Instants as the service writes them (ISO 8601 in UTC, whole seconds, "Z"), and the calendar
// periods over which spending is summed. Months and weeks are UTC; a week starts on Monday.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velunor::devservice {

using Clock = std::chrono::system_clock;
using Instant = std::chrono::sys_seconds;

Instant now();
std::string iso8601(Instant t);               // 2026-12-16T10:31:00Z
std::optional<Instant> parse_iso8601(const std::string& text);
Instant month_start(Instant t);
Instant week_start(Instant t);

}  // namespace velunor::devservice
