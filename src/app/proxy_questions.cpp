/*
 * Parks refused requests in a queue and keeps at most one question open for them. A challenge
 * joins the queue, open_next() turns its head into the question, and answer() takes out every
 * entry for that proxy before opening the next. The maps, the queue and the question change only
 * under mutex_; resume, ask and keep run after it is released, so they may call back in without
 * deadlock.
 */
#include "app/proxy_questions.h"

#include "app/window_table.h"
#include "common/proxy_address.h"

namespace velunor::app {

namespace {

std::string window_for(const std::string& requester) {
    return requester == kQuickAskWindow ? std::string(kQuickAskWindow) : std::string(kMainWindow);
}

}  // namespace

void ProxyQuestions::remember(std::map<std::string, ProxyCredentials> stored) {
    std::lock_guard lock(mutex_);
    // Anything answered in this run already is newer than the keyring: merge keeps it.
    known_.merge(stored);
}

std::optional<ProxyCredentials> ProxyQuestions::known(const std::string& proxy_url) const {
    std::lock_guard lock(mutex_);
    const auto found = known_.find(proxy_host_port(proxy_url));
    if (found == known_.end()) return std::nullopt;
    return found->second;
}

void ProxyQuestions::challenged(const std::string& proxy_url, std::optional<ProxyCredentials> tried,
                                const std::string& requester, Resume resume) {
    const std::string proxy = proxy_host_port(proxy_url);
    std::optional<ProxyCredentials> newer;
    std::optional<Question> ask;
    {
        std::lock_guard lock(mutex_);
        const auto found = known_.find(proxy);
        // Answered while this request was under way: it goes again with the answer.
        if (found != known_.end() && found->second != tried) {
            // Sent with A, refused, and B is known now: it resumes with B and nobody is asked. Had
            // A still been the known pair, it would queue instead. A request sent with none
            // differs from any known pair.
            newer = found->second;
        } else {
            waiting_.push_back({proxy, std::move(tried), requester, std::move(resume)});
            ask = open_next();
        }
    }
    if (newer) return resume(std::move(newer));
    if (ask && effects_.ask) effects_.ask(*ask);
}

void ProxyQuestions::accepted(const std::string& proxy_url, const ProxyCredentials& credentials) {
    const std::string proxy = proxy_host_port(proxy_url);
    {
        std::lock_guard lock(mutex_);
        const auto found = known_.find(proxy);
        // Only a pair that came from answer() and is still the current one is passed to keep, and
        // only once. A late success with an older pair leaves the newer one untried.
        if (!untried_.contains(proxy) || found == known_.end() || found->second != credentials) return;
        untried_.erase(proxy);
    }
    if (effects_.keep) effects_.keep(proxy, credentials);
}

bool ProxyQuestions::answer(std::uint64_t id, const std::string& window,
                            std::optional<ProxyCredentials> credentials) {
    std::vector<Waiting> answered;
    std::optional<Question> next;
    {
        std::lock_guard lock(mutex_);
        // A second answer to the same question fails here, since the first one cleared it.
        if (!question_ || question_->id != id || question_->window != window) return false;
        const std::string proxy = question_->proxy;
        question_.reset();
        std::vector<Waiting> others;
        for (Waiting& waiting : waiting_) (waiting.proxy == proxy ? answered : others).push_back(std::move(waiting));
        waiting_ = std::move(others);
        // A cancel records nothing, so a later challenge from this proxy can ask again.
        if (credentials) {
            known_[proxy] = *credentials;
            untried_.insert(proxy);
        }
        next = open_next();
    }
    for (Waiting& waiting : answered) waiting.resume(credentials);
    if (next && effects_.ask) effects_.ask(*next);
    return true;
}

std::optional<ProxyQuestions::Question> ProxyQuestions::asked_in(const std::string& window) const {
    std::lock_guard lock(mutex_);
    if (question_ && question_->window == window) return question_;
    return std::nullopt;
}

std::optional<ProxyQuestions::Question> ProxyQuestions::open_next() {
    if (question_ || waiting_.empty()) return std::nullopt;
    const Waiting& first = waiting_.front();
    // The request stays queued until answer() removes it. Ids are not reused, so a late answer
    // cannot match a newer question.
    question_ = Question{next_id_++, first.proxy, window_for(first.requester), first.tried.has_value()};
    return question_;
}

}  // namespace velunor::app
