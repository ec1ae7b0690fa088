// Reading a request body no faster than a given number of bytes per second, as a service far
// away would take it: the client's upload then takes the time a real one does, and shows it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace velunor::devservice {

class ReadPace {
public:
    // `bytes_per_second` 0: no pause at all.
    ReadPace(double bytes_per_second, const std::atomic<bool>& stop) : rate_(bytes_per_second), stop_(stop) {}

    // Counts `length` more bytes read and waits until they were due; false once the service
    // is stopping, which ends the read.
    bool took(std::size_t length) {
        if (stop_.load()) return false;
        if (rate_ <= 0) return true;
        read_ += length;
        const auto due = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(read_ / rate_));
        // Slept in slices so that a shutdown is noticed quickly.
        for (auto now = Clock::now(); now < due && !stop_.load(); now = Clock::now()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(50)));
        }
        return !stop_.load();
    }

private:
    using Clock = std::chrono::steady_clock;
    double rate_;
    const std::atomic<bool>& stop_;
    Clock::time_point start_ = Clock::now();
    double read_ = 0;
};

}  // namespace velunor::devservice
