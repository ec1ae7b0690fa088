// Waiting for something the program does on its own time, polled rather than slept for.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velunor::e2e {

// True as soon as `condition` holds; false when it still does not after `timeout`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace velunor::e2e
