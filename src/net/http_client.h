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
#include <optional>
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

// A proxy answered a request with 407.
struct ProxyChallenge {
    std::string proxy;                      // the proxy's URL, as the request named it
    std::optional<ProxyCredentials> tried;  // what the request sent it, if anything
    std::string requester;                  // the request's (Request::requester)
};

// The answer to a challenge, given once from any thread while the client lives: credentials to
// send the request again with, or none to end it with the proxy's refusal.
using ProxyAuthAnswer = std::function<void(std::optional<ProxyCredentials>)>;

// Who keeps the credentials proxies ask for. Each member is called on the network thread and
// must return at once.
struct ProxyAuth {
    // Credentials to send this proxy (its URL) from a request's first attempt, if any are known.
    std::function<std::optional<ProxyCredentials>(const std::string& proxy)> known;
    // A proxy wants credentials it was not given, or refused the ones it was; see set_proxy_auth.
    std::function<void(ProxyChallenge challenge, ProxyAuthAnswer answer)> challenged;
    // A request that carried these credentials went past the proxy: the proxy took them.
    std::function<void(const std::string& proxy, const ProxyCredentials& credentials)> accepted;
};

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

    // From now on, a request through a proxy that carries no credentials of its own sends those
    // `auth.known` gives, and one the proxy answers with 407 (a forwarded request's answer, or
    // the answer to its tunnel's CONNECT) is held: none of that answer reaches its handlers, and
    // `auth.challenged` decides. Answered with credentials, the request is sent again from its
    // start with them, its body whole; answered with none, it ends with a TransferError whose
    // `proxy_auth` is set. A held request's stop switch ends it at once. Without an authority a
    // 407 from a proxy ends the request that way too.
    void set_proxy_auth(ProxyAuth auth);

private:
    friend class StopSwitch;
    using Transfer = detail::Transfer;
    using StopAnswer = std::function<void(bool ended)>;

    // Ends the transfer on the network thread if it is still running; see StopSwitch::stop.
    void stop(std::uint64_t transfer, StopAnswer answered);
    void stop_now(std::uint64_t transfer, const StopAnswer& answered);
    // Sends a held request again with `credentials`, or ends it with its refusal; nothing when
    // it is no longer held (stopped, or answered already).
    void resume(std::uint64_t transfer, std::optional<ProxyCredentials> credentials);
    void resume_now(std::uint64_t transfer, std::optional<ProxyCredentials> credentials);
    void hold(std::unique_ptr<Transfer> transfer);
    std::shared_ptr<const ProxyAuth> proxy_auth();

    HttpClient(std::string user_agent, MultiHandle multi);
    void run();
    int poll_timeout() const;
    // A bound on one sleep while transfers run, should curl name no timer of its own.
    static constexpr long kMaxPollMs = 1000;
    void enqueue(Request request, ResponseHandlers handlers);
    // `resumed`: sent again after a proxy's challenge; its stop switch already names it.
    void launch(std::unique_ptr<Transfer> transfer, bool resumed = false);
    void finish(CURL* easy, CURLcode code);

    std::string user_agent_;
    MultiHandle multi_;

    std::mutex hooks_mutex_;
    std::shared_ptr<const ProxyLookup> lookup_;
    std::shared_ptr<const ProxyAuth> auth_;

    std::mutex queue_mutex_;
    std::deque<std::unique_ptr<Transfer>> queued_;
    std::deque<std::pair<std::uint64_t, StopAnswer>> stops_;
    std::deque<std::pair<std::uint64_t, std::optional<ProxyCredentials>>> resumes_;
    std::uint64_t next_transfer_ = 1;
    bool stopping_ = false;

    // Touched by the network thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;
    // The authentication schemes each proxy (by URL) last offered. With one offered (Basic,
    // mostly) curl sends the credentials with the first request instead of first sending it
    // without them to learn which scheme the proxy takes: half the round trips through it, and
    // a forwarded body sent once.
    std::unordered_map<std::string, unsigned long> proxy_schemes_;
    // Requests a proxy challenged, waiting for their answer, by transfer id (kept across the
    // attempts, so that their stop switches go on naming them).
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> held_;

    std::thread thread_;
};

}  // namespace velunor::net
