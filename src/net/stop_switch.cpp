/*
 * Decides under one mutex whether a stop or the request's end came first. The state leaves
 * `waiting` once and never returns; a stop of a running transfer passes its answer on to the
 * client.
 */
#include "net/stop_switch.h"

#include "net/http_client.h"

namespace velunor::net {

void StopSwitch::stop(std::function<void(bool ended)> answered) {
    std::unique_lock lock(mutex_);
    switch (state_) {
        case State::waiting:
            state_ = State::stopped;
            // Released before the callback, which may then use this switch without deadlock.
            lock.unlock();
            if (answered) answered(true);
            return;
        case State::running:
            // Under the lock: detach() waits for it, so the client cannot be gone meanwhile.
            state_ = State::stopped;
            client_->stop(transfer_, std::move(answered));
            return;
        case State::stopped:
        case State::ended:
            lock.unlock();
            if (answered) answered(false);
            return;
    }
}

bool StopSwitch::attach(HttpClient& client, std::uint64_t transfer) {
    std::lock_guard lock(mutex_);
    // A switch already running or ended is refused too.
    if (state_ != State::waiting) return false;
    state_ = State::running;
    client_ = &client;
    transfer_ = transfer;
    return true;
}

void StopSwitch::detach() {
    std::lock_guard lock(mutex_);
    if (state_ != State::stopped) state_ = State::ended;
    client_ = nullptr;
}

}  // namespace velunor::net
