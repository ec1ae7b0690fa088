// The shell's side of the service session: base address and session cookie, shared by every
// service command for the life of the process. Each member has its own reader/writer lock,
// held only to copy a value out or replace it whole, never across a request, and never both
// at once.
//
// The cookie belongs to the origin (scheme, host, port) that issued it: it is only handed out
// for URLs of that origin, and moving the address to another origin ends the session.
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
    // Where the client finds each request's proxy (see HttpClient::set_proxy_lookup).
    void set_proxy_lookup(net::ProxyLookup lookup) { client_->set_proxy_lookup(std::move(lookup)); }
    // Who supplies the credentials proxies ask for (see HttpClient::set_proxy_auth).
    void set_proxy_auth(net::ProxyAuth auth) { client_->set_proxy_auth(std::move(auth)); }

    std::string base() const;
    // Replaces the address. A session issued by another origin ends (the cookie is dropped);
    // true when that happened.
    bool set_base(std::string base);

    // The session as one name=value pair; present means signed in.
    std::optional<std::string> cookie() const;
    // The cookie, only when `url` lies on the origin that issued it.
    std::optional<std::string> cookie_for(std::string_view url) const;
    // A cookie issued by the origin of the URL `issuer`; absent ends the session.
    void set_cookie(std::optional<std::string> cookie, std::string_view issuer);
    // A cookie of the current address's origin (a restored session).
    void set_cookie(std::optional<std::string> cookie) { set_cookie(std::move(cookie), base()); }

private:
    struct Session {
        std::string cookie;
        std::optional<std::string> origin;  // nothing: an address that is no http(s) URL
    };

    mutable std::shared_mutex base_mutex_;
    std::string base_;
    mutable std::shared_mutex cookie_mutex_;
    std::optional<Session> session_;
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
