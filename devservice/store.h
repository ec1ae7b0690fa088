// The service's state behind one lock. Handlers copy what they need out under `read`, and make
// every change under `write`, which also tells the saver that the state file is out of date.
// No lock is ever held while an answer streams.
#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

#include "devservice/state.h"

namespace velunor::devservice {

class Store {
public:
    explicit Store(State initial) : state_(std::move(initial)) {}

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Called after every write, outside the lock. Set once, before the server starts.
    void on_change(std::function<void()> listener) { listener_ = std::move(listener); }

    template <class F>
    auto read(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(static_cast<const State&>(state_));
    }

    template <class F>
    auto write(F&& f) {
        struct Notify {
            const std::function<void()>& listener;
            ~Notify() {
                if (listener) listener();
            }
        } notify{listener_};
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(state_);
    }

private:
    mutable std::mutex mutex_;
    State state_;
    std::function<void()> listener_;
};

}  // namespace velunor::devservice
