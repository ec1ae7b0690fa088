// A user's stop for one request, whenever it comes: before the request reaches the network
// thread (it is then never sent), while it runs (the engine drops its connection, so the server
// sees it close), or after it ended (nothing happens). The request and the one who may stop it
// each hold the switch; the engine is the only judge of which came first, a stop or the end.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "net/http_request.h"

namespace velunor::net {

class HttpClient;
namespace detail {
struct Transfer;
void report_done(Transfer& transfer, TransferResult result);
}  // namespace detail

class StopSwitch {
public:
    // Thread-safe; returns at once. `answered` runs once, on this thread or the network
    // thread: true when this stop ended the request (its `on_done` then reports a failure
    // with `stopped` set), false when the request had ended by itself, failed to start or
    // was stopped already. Exactly one of a stop and the request's own end is ever reported.
    void stop(std::function<void(bool ended)> answered);

private:
    friend class HttpClient;
    friend void detail::report_done(detail::Transfer&, TransferResult);

    // On the network thread, when the transfer is about to be launched: false when a stop
    // came first (the transfer must end as stopped without being sent).
    bool attach(HttpClient& client, std::uint64_t transfer);
    // On the network thread, before the transfer's `on_done` runs.
    void detach();

    std::mutex mutex_;
    enum class State { waiting, running, stopped, ended } state_ = State::waiting;
    HttpClient* client_ = nullptr;
    std::uint64_t transfer_ = 0;
};

}  // namespace velunor::net
