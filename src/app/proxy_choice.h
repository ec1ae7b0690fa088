// Which proxy the service's requests go through: the desktop's (the default), none, or one the
// user names. Kept under "proxy" in "settings.json" as {"mode": "system" | "none" | "manual",
// "address": "..."}; the HTTP client asks it for each request's proxy.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::app {

enum class ProxyMode { system, none, manual };

struct ProxyChoice {
    ProxyMode mode = ProxyMode::system;
    std::string address;  // manual only: a checked address
};

// The stored value; anything missing or not as written above is the desktop's proxy.
ProxyChoice read_proxy_choice(const std::optional<nlohmann::json>& stored);
nlohmann::json to_json(const ProxyChoice& choice);

// A manual proxy address: scheme http, https, socks4, socks4a, socks5 or socks5h, then a host
// and an optional port (1 to 65535), nothing else (user names and passwords are asked for
// when the proxy wants them, and kept in the keyring). Returns it without surrounding blanks,
// or why it is refused.
std::expected<std::string, std::string> check_proxy_address(std::string_view text);

// The choice in force, shared by the commands and the network's lookups.
class ProxySetting {
public:
    ProxyChoice get() const {
        std::lock_guard lock(mutex_);
        return choice_;
    }
    void set(ProxyChoice choice) {
        std::lock_guard lock(mutex_);
        choice_ = std::move(choice);
    }

private:
    mutable std::mutex mutex_;
    ProxyChoice choice_;
};

}  // namespace velunor::app
