// The substitute service as an object: its state (loaded from the state file or freshly seeded),
// the HTTP server on a loopback address, and an orderly stop that ends streams in progress,
// waits for the server's threads and writes the state file one last time.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include <httplib.h>

#include "devservice/config.h"
#include "devservice/router.h"
#include "devservice/state_file.h"
#include "devservice/store.h"

namespace velunor::devservice {

class DevService {
public:
    // Loads or seeds the state. Fails when the state file exists but cannot be read.
    static std::expected<std::unique_ptr<DevService>, std::string> create(Config config);
    ~DevService();  // saves the state file

    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Binds the listening socket; gives the port, the chosen one when the configuration says 0.
    std::expected<int, std::string> bind();
    // Answers requests until stop(). Call after a successful bind().
    void serve();
    // From any thread: ends streams in progress and, when serve() was called, returns once serve()
    // has returned (its requests answered, their results recorded).
    void stop();

    int port() const { return port_; }
    std::string base_url() const;
    // Writes the state file now when one is configured and the state changed.
    std::expected<void, std::string> save();

private:
    DevService(Config config, State state);
    void install_routes();

    Config config_;
    Store store_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> serving_{false};
    std::atomic<bool> served_{false};
    ServiceContext context_;
    httplib::Server server_;
    std::unique_ptr<StateSaver> saver_;
    int port_ = 0;
};

// The whole program: runs the service until SIGINT or SIGTERM. Gives the exit status.
int run_until_signal(const Config& config);

}  // namespace velunor::devservice
