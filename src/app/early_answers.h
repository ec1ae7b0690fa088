// The answers to the main page's first service requests, asked by the shell as soon as it has
// restored the session: the page starts well after that, and its first screen waits on them.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/result.h"

namespace velunor::app {

class EarlyAnswers {
public:
    using Ask = std::function<void(const std::string& path, service::Done done)>;
    using Clock = std::chrono::steady_clock;

    // Asks for each path now through `ask`. An answer waits for the first call that names its
    // path within `keep` of the asking; later, or once taken, calls go to the service.
    void start(const std::vector<std::string>& paths, const Ask& ask, Clock::duration keep);

    // When an early answer to `path` is to be had, moves `done` into it (called at once, or when
    // the answer arrives) and returns true, once per path; otherwise leaves `done` and returns false.
    bool take(const std::string& path, service::Done& done);

    // The session or the service's address changes: answers not yet taken belong to the old one.
    void forget();

private:
    struct Slot {
        Clock::time_point asked;
        std::optional<service::Result> result;
        service::Done waiting;  // set once taken before the answer came
    };
    void arrived(const std::shared_ptr<Slot>& slot, service::Result result);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Slot>> untaken_;
    Clock::duration keep_{};
};

}  // namespace velunor::app
