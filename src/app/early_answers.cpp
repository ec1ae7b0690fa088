/*
 * Pairs answers asked for ahead of time with the calls that later want them, whichever comes
 * first. start files a Slot per path and asks; arrived stores the result in the slot or hands it
 * to a waiting call, and take collects a stored result or leaves its callback in the slot. The
 * mutex guards the slots as well as the map, and callbacks run outside it.
 */
#include "app/early_answers.h"

#include <utility>

namespace velunor::app {

void EarlyAnswers::start(const std::vector<std::string>& paths, const Ask& ask, Clock::duration keep) {
    std::vector<std::pair<std::string, std::shared_ptr<Slot>>> asked;
    {
        std::lock_guard lock(mutex_);
        keep_ = keep;
        for (const auto& path : paths) {
            auto slot = std::make_shared<Slot>(Slot{Clock::now(), std::nullopt, nullptr});
            untaken_[path] = slot;
            asked.emplace_back(path, std::move(slot));
        }
    }
    // Outside the lock: an answer may come back before `ask` returns.
    for (auto& [path, slot] : asked) {
        // Sharing the slot gives the answer somewhere to land even after take or forget has
        // removed it from the map. The callback also holds `this`, so the object must outlive the
        // requests.
        ask(path, [this, slot](service::Result result) { arrived(slot, std::move(result)); });
    }
}

void EarlyAnswers::arrived(const std::shared_ptr<Slot>& slot, service::Result result) {
    service::Done waiting;
    {
        std::lock_guard lock(mutex_);
        if (!slot->waiting) {
            slot->result = std::move(result);
            return;
        }
        waiting = std::move(slot->waiting);
    }
    waiting(std::move(result));
}

bool EarlyAnswers::take(const std::string& path, service::Done& done) {
    std::optional<service::Result> ready;
    {
        std::lock_guard lock(mutex_);
        auto found = untaken_.find(path);
        if (found == untaken_.end()) return false;
        std::shared_ptr<Slot> slot = std::move(found->second);
        untaken_.erase(found);
        // The slot is already out of the map, so an answer past keep_ is discarded for good.
        if (Clock::now() - slot->asked > keep_) return false;
        if (!slot->result) {
            slot->waiting = std::move(done);
            return true;
        }
        ready = std::move(slot->result);
    }
    std::exchange(done, nullptr)(std::move(*ready));
    return true;
}

void EarlyAnswers::forget() {
    std::lock_guard lock(mutex_);
    untaken_.clear();
}

}  // namespace velunor::app
