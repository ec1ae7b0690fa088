// The person's side of proxies that ask for a password. Requests a proxy challenges (407) wait
// here behind one question per proxy, asked in the window of the request that met it first; its
// answer resumes them all, with the credentials or, on "Cancelar", without (each then ends with
// the proxy's refusal). Credentials given are in force for every later request to that proxy and
// are kept in the keyring once the proxy has taken them; those kept before are in force from
// the start. One question is out at a time; questions for other proxies wait their turn.
// Thread-safe: the network thread challenges, the main loop answers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/proxy_credentials.h"

namespace velunor::app {

class ProxyQuestions {
public:
    struct Question {
        std::uint64_t id = 0;
        std::string proxy;     // "host:port"
        std::string window;    // where it is asked
        bool refused = false;  // the proxy refused the credentials it was sent
    };
    using Resume = std::function<void(std::optional<ProxyCredentials>)>;
    struct Effects {
        // Puts the question before the person. Called without the lock, on any thread.
        std::function<void(const Question&)> ask;
        // Stores credentials the proxy took. Called without the lock, on any thread.
        std::function<void(const std::string& proxy, const ProxyCredentials&)> keep;
    };

    explicit ProxyQuestions(Effects effects) : effects_(std::move(effects)) {}

    // Credentials kept in an earlier run, by "host:port".
    void remember(std::map<std::string, ProxyCredentials> stored);

    // The credentials in force for the proxy at this URL, if any.
    std::optional<ProxyCredentials> known(const std::string& proxy_url) const;

    // The proxy at `proxy_url` refused a request of `requester` ("main", "quickask", or another
    // name, which asks in the main window) that carried `tried`. `resume` runs once: at once
    // when other credentials have come in force meanwhile, else when the question is answered.
    void challenged(const std::string& proxy_url, std::optional<ProxyCredentials> tried,
                    const std::string& requester, Resume resume);

    // A request that carried `credentials` went past the proxy at `proxy_url`.
    void accepted(const std::string& proxy_url, const ProxyCredentials& credentials);

    // The answer to question `id`, from the window it was asked in: credentials, or none for
    // "Cancelar". False, and nothing happens, when no such question is out in that window.
    bool answer(std::uint64_t id, const std::string& window, std::optional<ProxyCredentials> credentials);

    // The question out in `window`, for a page that was loaded after it was asked.
    std::optional<Question> asked_in(const std::string& window) const;

private:
    struct Waiting {
        std::string proxy;
        std::optional<ProxyCredentials> tried;
        std::string requester;
        Resume resume;
    };

    // The next question, when none is out and a request waits. Under the lock.
    std::optional<Question> open_next();

    Effects effects_;
    mutable std::mutex mutex_;
    std::map<std::string, ProxyCredentials> known_;
    std::set<std::string> untried_;  // answered, not yet taken by their proxy
    std::vector<Waiting> waiting_;   // in the order they were challenged
    std::optional<Question> question_;
    std::uint64_t next_id_ = 1;
};

}  // namespace velunor::app
