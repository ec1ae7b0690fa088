// The HTTP engine's network thread: the multi loop that launches the transfers, ends one when
// its stop switch asks, holds one a proxy challenged until its answer comes, and reports each
// one's end. A transfer, with curl's options and callbacks for it, is transfer.cpp.
#include "net/http_client.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "net/transfer.h"

namespace velunor::net {

namespace {

using ascii::starts_with_ignoring_case;
using detail::Transfer;

void fail_unstarted(Transfer& transfer, CURLcode code, std::string description, bool stopped = false) {
    detail::report_done(transfer, TransferResult(std::unexpect, TransferError{static_cast<int>(code),
                                                                               detail::one_line(std::move(description)),
                                                                               stopped}));
}

constexpr const char* kStoppedText = "transferência interrompida a pedido";

}  // namespace

std::unique_ptr<HttpClient> HttpClient::create(std::string user_agent) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_ALL);
    if (global != CURLE_OK) return nullptr;
    MultiHandle multi(curl_multi_init());
    if (!multi) return nullptr;
    try {
        return std::unique_ptr<HttpClient>(new HttpClient(std::move(user_agent), std::move(multi)));
    } catch (const std::exception&) {
        return nullptr;  // the network thread could not be started
    }
}

HttpClient::HttpClient(std::string user_agent, MultiHandle multi)
    : user_agent_(std::move(user_agent)), multi_(std::move(multi)) {
    thread_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    thread_.join();
}

void HttpClient::set_proxy_lookup(ProxyLookup lookup) {
    std::lock_guard lock(hooks_mutex_);
    lookup_ = std::make_shared<const ProxyLookup>(std::move(lookup));
}

void HttpClient::set_proxy_auth(ProxyAuth auth) {
    std::lock_guard lock(hooks_mutex_);
    auth_ = std::make_shared<const ProxyAuth>(std::move(auth));
}

std::shared_ptr<const ProxyAuth> HttpClient::proxy_auth() {
    std::lock_guard lock(hooks_mutex_);
    return auth_;
}

void HttpClient::start(Request request, ResponseHandlers handlers) {
    std::shared_ptr<const ProxyLookup> lookup;
    if (!request.proxy) {
        std::lock_guard lock(hooks_mutex_);
        lookup = lookup_;
    }
    if (!lookup || !*lookup) return enqueue(std::move(request), std::move(handlers));
    const std::string url = request.url;
    // Shared: the lookup's answer is copyable, the request and its handlers are moved once.
    auto held = std::make_shared<std::pair<Request, ResponseHandlers>>(std::move(request), std::move(handlers));
    (*lookup)(url, [this, held](std::expected<std::string, std::string> proxy) {
        if (proxy) {
            held->first.proxy = std::move(*proxy);
            return enqueue(std::move(held->first), std::move(held->second));
        }
        if (held->first.stop) held->first.stop->detach();
        detail::call_safely(held->second.on_done,
                            TransferResult(std::unexpect, TransferError{CURLE_COULDNT_RESOLVE_PROXY,
                                                                        detail::one_line(proxy.error())}));
    });
}

void HttpClient::enqueue(Request request, ResponseHandlers handlers) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->handlers = std::move(handlers);
    {
        std::lock_guard lock(queue_mutex_);
        transfer->id = next_transfer_++;
        queued_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
}

void HttpClient::stop(std::uint64_t transfer, StopAnswer answered) {
    {
        std::lock_guard lock(queue_mutex_);
        stops_.emplace_back(transfer, std::move(answered));
    }
    curl_multi_wakeup(multi_.get());
}

void HttpClient::resume(std::uint64_t transfer, std::optional<ProxyCredentials> credentials) {
    {
        std::lock_guard lock(queue_mutex_);
        resumes_.emplace_back(transfer, std::move(credentials));
    }
    curl_multi_wakeup(multi_.get());
}

// Taking the easy handle out of the multi handle before it has finished makes curl drop the
// connection (or reset the stream, on a multiplexed one): the server sees the client leave. A
// request held for a proxy's answer has nothing in flight and ends at once.
void HttpClient::stop_now(std::uint64_t transfer, const StopAnswer& answered) {
    if (auto held = held_.find(transfer); held != held_.end()) {
        std::unique_ptr<Transfer> ended = std::move(held->second);
        held_.erase(held);
        ended->stopped = true;
        fail_unstarted(*ended, CURLE_ABORTED_BY_CALLBACK, std::string(kStoppedText) + " (" + ended->request.url + ")",
                       true);
        detail::call_safely(answered, true);
        return;
    }
    CURL* easy = nullptr;
    for (auto& [handle, running] : running_) {
        if (running->id == transfer) {
            easy = handle;
            running->stopped = true;
            running->stopped_because = kStoppedText;
            break;
        }
    }
    if (easy) finish(easy, CURLE_ABORTED_BY_CALLBACK);
    detail::call_safely(answered, easy != nullptr);
}

void HttpClient::hold(std::unique_ptr<Transfer> transfer) {
    transfer->membership = {};
    transfer->easy.reset();
    const auto auth = proxy_auth();
    if (!auth || !auth->challenged) {
        detail::report_done(*transfer, TransferResult(std::unexpect, detail::proxy_refusal(*transfer)));
        return;
    }
    const std::uint64_t id = transfer->id;
    ProxyChallenge challenge{*transfer->request.proxy, transfer->request.proxy_credentials,
                             transfer->request.requester};
    held_.emplace(id, std::move(transfer));
    const bool asked = detail::call_safely(auth->challenged, std::move(challenge),
                                           [this, id](std::optional<ProxyCredentials> credentials) {
                                               resume(id, std::move(credentials));
                                           });
    if (!asked) resume_now(id, std::nullopt);
}

// A new attempt is a new transfer under the same id: nothing of the last one's answer, body
// position or handles carries over.
void HttpClient::resume_now(std::uint64_t transfer, std::optional<ProxyCredentials> credentials) {
    auto held = held_.find(transfer);
    if (held == held_.end()) return;
    std::unique_ptr<Transfer> last = std::move(held->second);
    held_.erase(held);
    if (!credentials) {
        detail::report_done(*last, TransferResult(std::unexpect, detail::proxy_refusal(*last)));
        return;
    }
    auto again = std::make_unique<Transfer>();
    again->id = last->id;
    again->request = std::move(last->request);
    again->handlers = std::move(last->handlers);
    again->request.proxy_credentials = std::move(credentials);
    launch(std::move(again), true);
}

void HttpClient::launch(std::unique_ptr<Transfer> transfer, bool resumed) {
    const std::string& url = transfer->request.url;
    if (!resumed && transfer->request.stop && !transfer->request.stop->attach(*this, transfer->id)) {
        fail_unstarted(*transfer, CURLE_ABORTED_BY_CALLBACK, std::string(kStoppedText) + " (" + url + ")", true);
        return;
    }
    if (url.find('\0') != std::string::npos) {
        // curl would read the URL only up to the NUL, which is another URL than the one given.
        fail_unstarted(*transfer, CURLE_URL_MALFORMAT,
                       std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + " (" + url + ")");
        return;
    }
    // curl would guess a scheme for an address without one, plain http included, and send
    // the session cookie in the clear; such an address is not a URL of the service.
    if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://")) {
        fail_unstarted(*transfer, CURLE_UNSUPPORTED_PROTOCOL,
                       std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) + " (" + url + ")");
        return;
    }
    Request& request = transfer->request;
    if (request.proxy && !request.proxy->empty()) {
        const auto auth = proxy_auth();
        if (!request.proxy_credentials && auth && auth->known) {
            try {
                request.proxy_credentials = auth->known(*request.proxy);
            } catch (...) {
                // Sent without: a challenge asks again.
            }
        }
        if (auto offered = proxy_schemes_.find(*request.proxy); offered != proxy_schemes_.end()) {
            transfer->proxy_schemes = offered->second;
        }
    }
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        fail_unstarted(*transfer, CURLE_OUT_OF_MEMORY,
                       std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)) + " (" + url + ")");
        return;
    }
    if (CURLcode code = detail::configure(*transfer, user_agent_); code != CURLE_OK) {
        fail_unstarted(*transfer, code, std::string(curl_easy_strerror(code)) + " (" + url + ")");
        return;
    }
    CURL* easy = transfer->easy.get();
    if (CURLMcode code = curl_multi_add_handle(multi_.get(), easy); code != CURLM_OK) {
        fail_unstarted(*transfer, CURLE_FAILED_INIT,
                       std::string(curl_multi_strerror(code)) + " (" + url + ")");
        return;
    }
    transfer->membership = MultiMembership(multi_.get(), easy);
    running_.emplace(easy, std::move(transfer));
}

void HttpClient::finish(CURL* easy, CURLcode code) {
    auto found = running_.find(easy);
    if (found == running_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    running_.erase(found);

    if (code == CURLE_OK) {
        transfer->membership = {};
        if (!detail::deliver_head(*transfer)) code = CURLE_WRITE_ERROR;
    }
    if (transfer->request.proxy && !transfer->request.proxy->empty()) {
        long offered = 0;
        curl_easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &offered);
        if (offered != 0) proxy_schemes_[*transfer->request.proxy] = static_cast<unsigned long>(offered);
    }
    if (detail::challenged_by_proxy(*transfer)) return hold(std::move(transfer));
    if (transfer->request.proxy_credentials && detail::went_past_proxy(*transfer, code)) {
        if (const auto auth = proxy_auth(); auth && auth->accepted) {
            detail::call_safely(auth->accepted, *transfer->request.proxy, *transfer->request.proxy_credentials);
        }
    }
    if (code == CURLE_OK) {
        detail::report_done(*transfer, TransferResult());
        return;
    }
    const std::string proxy = detail::failed_proxy(*transfer, code);
    std::string what = !transfer->stopped_because.empty() ? transfer->stopped_because
                       : transfer->error_text[0] != '\0' ? std::string(transfer->error_text)
                                                          : std::string(curl_easy_strerror(code));
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string url = effective && *effective ? effective : transfer->request.url;
    transfer->membership = {};
    detail::report_done(*transfer, TransferResult(std::unexpect,
                                                  TransferError{static_cast<int>(code),
                                                                detail::one_line(what + " (" + url + ")"),
                                                                transfer->stopped, proxy}));
}

// How long the network thread may sleep: until curl's next timer (a connection or transfer
// limit) while transfers run, and indefinitely with none, since start(), stop() and the
// destructor wake it. A program that waits in the tray then costs no wake-ups here.
int HttpClient::poll_timeout() const {
    long next = -1;
    curl_multi_timeout(multi_.get(), &next);
    if (next >= 0) return static_cast<int>(std::min<long>(next, kMaxPollMs));
    return running_.empty() ? std::numeric_limits<int>::max() : kMaxPollMs;
}

void HttpClient::run() {
    pthread_setname_np(pthread_self(), "network");
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> arrived;
        std::deque<std::pair<std::uint64_t, StopAnswer>> stops;
        std::deque<std::pair<std::uint64_t, std::optional<ProxyCredentials>>> resumes;
        bool stopping = false;
        {
            // Taken together: a stop is always asked after its transfer's start, so the
            // transfer is launched before the stop is looked at.
            std::lock_guard lock(queue_mutex_);
            arrived.swap(queued_);
            stops.swap(stops_);
            resumes.swap(resumes_);
            stopping = stopping_;
        }
        if (stopping) {
            for (auto& transfer : arrived) {
                fail_unstarted(*transfer, CURLE_ABORTED_BY_CALLBACK,
                               "HTTP client shut down (" + transfer->request.url + ")");
            }
            for (auto& [transfer, answered] : stops) stop_now(transfer, answered);
            break;
        }
        for (auto& transfer : arrived) launch(std::move(transfer));
        for (auto& [transfer, answered] : stops) stop_now(transfer, answered);
        for (auto& [transfer, credentials] : resumes) resume_now(transfer, std::move(credentials));

        int active = 0;
        curl_multi_perform(multi_.get(), &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        curl_multi_poll(multi_.get(), nullptr, 0, poll_timeout(), nullptr);
    }

    while (!running_.empty()) {
        CURL* easy = running_.begin()->first;
        auto& transfer = *running_.begin()->second;
        std::snprintf(transfer.error_text, sizeof transfer.error_text, "HTTP client shut down");
        finish(easy, CURLE_ABORTED_BY_CALLBACK);
    }
    while (!held_.empty()) {
        std::unique_ptr<Transfer> held = std::move(held_.begin()->second);
        held_.erase(held_.begin());
        fail_unstarted(*held, CURLE_ABORTED_BY_CALLBACK, "HTTP client shut down (" + held->request.url + ")");
    }
    // Handlers of the transfers just ended may have asked for more; those end the same way,
    // and stops asked meanwhile find nothing left to end.
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> late;
        std::deque<std::pair<std::uint64_t, StopAnswer>> stops;
        {
            std::lock_guard lock(queue_mutex_);
            late.swap(queued_);
            stops.swap(stops_);
        }
        for (auto& [transfer, answered] : stops) detail::call_safely(answered, false);
        if (late.empty() && stops.empty()) break;
        for (auto& transfer : late) {
            fail_unstarted(*transfer, CURLE_ABORTED_BY_CALLBACK,
                           "HTTP client shut down (" + transfer->request.url + ")");
        }
    }
}

}  // namespace velunor::net
