// The shell's side of the service session: base address and session cookie, shared by every
// service command for the life of the process. Each member has its own reader/writer lock,
// held only to copy a value out or replace it whole, never across a request.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "net/http_client.h"
#include "service/user_agent.h"

namespace velunor::service {

inline constexpr const char* kClientFailure = "falha ao criar o cliente HTTP";

class ApiState {
public:
    ApiState(std::string default_base, std::unique_ptr<net::HttpClient> client);

    // The one HTTP client of the process; every service request goes through it.
    net::HttpClient& client() const { return *client_; }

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
    // Last, so it goes first: transfers still running end (and their handlers run) while the
    // address and the cookie are still there.
    std::unique_ptr<net::HttpClient> client_;
};

// The state with a new HTTP client, the given address and no cookie; kClientFailure when the
// client cannot be built.
std::expected<std::unique_ptr<ApiState>, std::string> create_api_state(std::string default_base);

// Trims Unicode white space from both ends, then every trailing "/". Nothing else is checked.
std::string normalize_base(std::string_view text);

}  // namespace velunor::service
