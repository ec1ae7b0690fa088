// The shell's side of the service session: base address and session cookie, shared by every
// service command for the life of the process. Each member has its own reader/writer lock,
// held only to copy a value out or replace it whole, never across a request.
#pragma once

#include <optional>
#include <shared_mutex>
#include <string>

namespace velunor::service {

inline constexpr const char* kUserAgent = "VelunorDesktop/0.1.0";

class ApiState {
public:
    explicit ApiState(std::string default_base);

    std::string base() const;
    void set_base(std::string base);

    // The session as one name=value pair; present means signed in.
    std::optional<std::string> cookie() const;
    void set_cookie(std::optional<std::string> cookie);

private:
    mutable std::shared_mutex base_mutex_;
    std::string base_;
    mutable std::shared_mutex cookie_mutex_;
    std::optional<std::string> cookie_;
};

// Trims Unicode white space from both ends, then every trailing "/". Nothing else is checked.
std::string normalize_base(std::string_view text);

}  // namespace velunor::service
