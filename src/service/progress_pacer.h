// How often an upload's progress reaches the page: the first report at once, then at most one
// per interval, and always the one that completes the body, so a bar never stops short of its end.
#pragma once

#include <chrono>
#include <cstddef>

namespace velunor::service {

class ProgressPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressPacer(Clock::duration interval = std::chrono::milliseconds(100)) : interval_(interval) {}

    // Whether a report of `sent` of `total` bytes, made at `now`, goes out.
    bool due(std::size_t sent, std::size_t total, Clock::time_point now) {
        if (reported_ && sent == last_sent_) return false;
        if (reported_ && sent < total && now - last_ < interval_) return false;
        reported_ = true;
        last_ = now;
        last_sent_ = sent;
        return true;
    }

private:
    Clock::duration interval_;
    bool reported_ = false;
    Clock::time_point last_{};
    std::size_t last_sent_ = 0;
};

}  // namespace velunor::service
