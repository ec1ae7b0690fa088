// A small HTTP proxy on loopback for the integration and end-to-end tests: forwards requests
// written in absolute form (each on a connection of its own to its server) and tunnels CONNECT,
// counting what passed. It can ask for a user name and password (Basic) before it passes
// anything, answering 407 to a request or a CONNECT without them.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velunor::stand_ins {

class ProxyStandIn {
public:
    // `credentials`: "user:password" to require, or none.
    explicit ProxyStandIn(std::optional<std::string> credentials = std::nullopt);
    ~ProxyStandIn();
    ProxyStandIn(const ProxyStandIn&) = delete;
    ProxyStandIn& operator=(const ProxyStandIn&) = delete;

    // From now on requires these credentials ("user:password") instead, or none.
    void require(std::optional<std::string> credentials);

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Requests passed on (a CONNECT counts once), and requests refused for want of credentials.
    int passed() const { return passed_; }
    int refused() const { return refused_; }
    // The request targets passed on, in order ("GET http://…/me", "CONNECT host:443").
    std::vector<std::string> targets() const;

private:
    void serve();
    void handle(int client);

    std::mutex credentials_mutex_;
    std::optional<std::string> credentials_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> passed_{0};
    std::atomic<int> refused_{0};
    std::atomic<bool> stopping_{false};
    mutable std::atomic_flag targets_lock_ = ATOMIC_FLAG_INIT;
    std::vector<std::string> targets_;
    std::vector<std::thread> connections_;
    // Clients' sockets still open: a client may keep an idle connection as long as it likes,
    // so the end shuts them down rather than wait for it.
    std::mutex open_mutex_;
    std::set<int> open_;
    std::thread thread_;
};

}  // namespace velunor::stand_ins
