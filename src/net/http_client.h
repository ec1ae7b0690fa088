// The HTTP engine: one network thread drives one curl multi handle, so every request of the
// process shares one connection pool and any number of transfers run at once. Bodies arrive
// piece by piece through the handlers, which is what lets a streamed answer be handled while
// it is still being written.
//
// Every request gets the same client settings: the given user agent, "accept: */*", 30 s to
// reach the service and no timeout once connected, at most 10 redirects (http and https only, and a hand-written cookie
// header is not carried to another host, port or scheme), idle connections kept 90 s, TCP
// keep-alive after 15 s idle every 15 s, gzip decoded, TLS verified, and no cookie engine.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "net/curl_handles.h"
#include "net/http_request.h"
#include "net/stop_switch.h"

namespace velunor::net {

namespace detail {
struct Transfer;
}

// Finds the proxy for a URL and answers, once, on any thread: the proxy as a Request's `proxy`
// is written ("" for none), or why it could not be found.
using ProxyAnswer = std::function<void(std::expected<std::string, std::string>)>;
using ProxyLookup = std::function<void(const std::string& url, ProxyAnswer answer)>;

class HttpClient {
public:
    // Null when curl or the network thread cannot be set up.
    static std::unique_ptr<HttpClient> create(std::string user_agent);

    // Transfers still running end with a failure (their `on_done` runs on the network thread
    // before this returns); then the thread is joined.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Thread-safe and returns at once; everything about the request, its failures included,
    // is reported through `handlers` on the network thread. Handlers may call `start` again.
    // A request whose StopSwitch was thrown before the network thread takes it up is never
    // sent: its `on_done` reports it stopped.
    void start(Request request, ResponseHandlers handlers);

    // From now on, a request that names no proxy goes through the one `lookup` finds for its
    // URL; a lookup that fails ends the request as a failure to reach the proxy.
    void set_proxy_lookup(ProxyLookup lookup);

private:
    friend class StopSwitch;
    using Transfer = detail::Transfer;
    using StopAnswer = std::function<void(bool ended)>;

    // Ends the transfer on the network thread if it is still running; see StopSwitch::stop.
    void stop(std::uint64_t transfer, StopAnswer answered);
    void stop_now(std::uint64_t transfer, const StopAnswer& answered);

    HttpClient(std::string user_agent, MultiHandle multi);
    void run();
    int poll_timeout() const;
    // A bound on one sleep while transfers run, should curl name no timer of its own.
    static constexpr long kMaxPollMs = 1000;
    void enqueue(Request request, ResponseHandlers handlers);
    void launch(std::unique_ptr<Transfer> transfer);
    void finish(CURL* easy, CURLcode code);

    std::string user_agent_;
    MultiHandle multi_;

    std::mutex lookup_mutex_;
    std::shared_ptr<const ProxyLookup> lookup_;

    std::mutex queue_mutex_;
    std::deque<std::unique_ptr<Transfer>> queued_;
    std::deque<std::pair<std::uint64_t, StopAnswer>> stops_;
    std::uint64_t next_transfer_ = 1;
    bool stopping_ = false;

    // Touched by the network thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;

    std::thread thread_;
};

}  // namespace velunor::net
