// A loopback HTTP/1.1 server that answers with exact bytes: for answers no ordinary server
// would send (a stream cut off mid-way, pieces split where the test chooses) and for seeing
// a request body byte for byte. One connection at a time; every answer closes its connection.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velunor::testing {

struct RawRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case), or nothing.
    const std::string* header(std::string_view name) const;
};

class RawConnection {
public:
    explicit RawConnection(int fd) : fd_(fd) {}
    // Sends the bytes and waits a little, so that the client reads them as their own piece.
    void send(std::string_view bytes, std::chrono::milliseconds pause = std::chrono::milliseconds(5));
    // Reads up to `most` bytes of what the client sends; 0 when it closed the connection.
    std::size_t receive(std::size_t most);
    // Whether the client closes the connection within `within` (bytes it still sends are
    // read and dropped meanwhile).
    bool closed_by_client(std::chrono::milliseconds within);

private:
    int fd_;
};

class RawServer {
public:
    using Script = std::function<void(const RawRequest&, RawConnection&)>;

    // With `read_body` false the script runs once the head has arrived, and reads the body
    // itself (or never does).
    explicit RawServer(Script script, bool read_body = true);
    ~RawServer();

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RawRequest> requests() const;

private:
    void serve();

    Script script_;
    bool read_body_ = true;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int closed_port();

}  // namespace velunor::testing
