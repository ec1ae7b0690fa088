// The transfers a page may end: a streamed answer or an upload, each known by the window that
// started it and the channel it passed with the call. An entry lives from the command's start
// on the main loop until the command answers, so a stop that follows its command on the bridge
// always finds it, and one that comes after the end finds nothing. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "net/stop_switch.h"

namespace velunor::app {

class TransferStops {
public:
    // A new switch for the call that passed `channel` from `window`. A page loaded again
    // numbers its channels afresh: a new entry replaces one its predecessor left.
    std::shared_ptr<net::StopSwitch> open(const std::string& window, std::uint64_t channel) {
        auto made = std::make_shared<net::StopSwitch>();
        std::lock_guard lock(mutex_);
        entries_[{window, channel}] = made;
        return made;
    }

    // The call has answered; only its own switch is taken out.
    void close(const std::string& window, std::uint64_t channel, const net::StopSwitch* which) {
        std::lock_guard lock(mutex_);
        auto found = entries_.find({window, channel});
        if (found != entries_.end() && found->second.get() == which) entries_.erase(found);
    }

    std::shared_ptr<net::StopSwitch> find(const std::string& window, std::uint64_t channel) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find({window, channel});
        return found == entries_.end() ? nullptr : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<net::StopSwitch>> entries_;
};

}  // namespace velunor::app
