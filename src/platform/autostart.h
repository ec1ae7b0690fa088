// Start at login for the current user: the program's own executable, without extra arguments.
// Blocking file work: callers run it off the main loop.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace velunor::platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual std::expected<bool, std::string> is_enabled() = 0;
    // Nothing on success, else a description of the failure.
    virtual std::optional<std::string> enable() = 0;
    virtual std::optional<std::string> disable() = 0;
};

}  // namespace velunor::platform
