// The substitute service the integration tests talk to: two real HTTP servers on loopback,
// started once for the whole test program. The second one stands for "another host" in the
// redirect tests. Each request the main server receives is recorded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace velunor::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;

    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string get(const std::string& name) const;
};

class LoopbackService : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static LoopbackService& get();

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string other_base() const { return "http://127.0.0.1:" + std::to_string(other_port_); }

    // Requests received on `path` so far, oldest first.
    std::vector<SeenRequest> seen(std::string_view path) const;

private:
    void routes();
    void record(const httplib::Request& request);

    httplib::Server server_;
    httplib::Server other_;
    int port_ = 0;
    int other_port_ = 0;
    std::thread server_thread_;
    std::thread other_thread_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

}  // namespace velunor::testing
