#include "net/http_client.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "net/origin.h"

namespace velunor::net {

struct detail::Transfer {
    Request request;
    ResponseHandlers handlers;
    EasyHandle easy;
    HeaderList header_list;
    // Declared after `easy`: leaves the multi handle before the easy handle is cleaned up.
    MultiMembership membership;
    char error_text[CURL_ERROR_SIZE] = {};
    ResponseHead head;
    bool head_delivered = false;
    std::size_t sent = 0;      // bytes of the body handed to curl so far
    std::size_t received = 0;  // bytes of the answer body delivered, as decoded
    // Why a callback stopped the transfer; it replaces curl's own description of the failure.
    std::string stopped_because;
};

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kIdleConnectionSeconds = 90;
constexpr long kKeepAliveSeconds = 15;
// Reaching the service (name lookup, TCP and TLS handshakes) ends after 30 s. An address that
// takes no connection (filtered, or a host gone from the network) would otherwise hold every
// request, the start's session check and the sign-in included, for as long as the system goes
// on trying: over two minutes of a window that only says it is loading. Once connected nothing
// is timed: an answer takes as long as it takes.
constexpr long kConnectTimeoutMs = 30'000;

using ascii::starts_with_ignoring_case;

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The description travels inside a one-line message, so a URL with control bytes in it must
// not break the line.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

template <typename Handler, typename... Args>
bool call_safely(const Handler& handler, Args&&... args) noexcept {
    if (!handler) return true;
    try {
        handler(std::forward<Args>(args)...);
        return true;
    } catch (...) {
        return false;
    }
}

using detail::Transfer;

// The status is read when the body begins (or the transfer ends): by then curl has the final
// answer's status line, after any redirects it followed.
bool deliver_head(Transfer& transfer) noexcept {
    if (transfer.head_delivered) return true;
    transfer.head_delivered = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = status;
    return call_safely(transfer.handlers.on_head, std::as_const(transfer.head));
}

void fail_unstarted(Transfer& transfer, CURLcode code, std::string description) {
    call_safely(transfer.handlers.on_done,
                TransferResult(std::unexpect, TransferError{static_cast<int>(code),
                                                            one_line(std::move(description))}));
}

bool method_carries_body(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

bool sends_body(const Request& request) {
    return request.body.has_value() || method_carries_body(request.method);
}

// A redirect that a request with a body must not follow: the refusal's description, naming
// the target. Read at the end of each answer's head, before curl acts on it.
std::optional<std::string> refused_redirect(Transfer& transfer) {
    if (!sends_body(transfer.request)) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status > 399) return std::nullopt;
    const std::string* location = transfer.head.first("location");
    if (!location || location->empty()) return std::nullopt;
    const char* current = nullptr;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &current);
    const std::string from = current && *current ? current : transfer.request.url;
    const auto target = resolve_reference(from, *location);
    const auto here = origin_of(from);
    if (target && here && origin_of(*target) == here) return std::nullopt;
    return "redirecionamento para outra origem recusado: " + (target ? *target : *location);
}

// curl calls these from inside curl_multi_perform, on the network thread.

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Once the body has begun, what follows are trailers, which are not part of the head.
    if (transfer.head_delivered) return length;
    std::string_view line(data, length);
    if (line == "\r\n" || line == "\n") {
        // The end of one answer's head: curl follows a redirect right after it.
        if (auto refused = refused_redirect(transfer)) {
            transfer.stopped_because = std::move(*refused);
            return 0;
        }
        return length;
    }
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim or redirect answer came before; keep only the last.
        transfer.head.headers.clear();
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return length;
    transfer.head.headers.push_back(
        Header{std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
    return length;
}

// curl hands the body here already decoded, so the limit holds against compressed bombs.
std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!deliver_head(transfer)) return CURL_WRITEFUNC_ERROR;
    const BodyLimits& limits = transfer.request.limits;
    const std::size_t limit = transfer.head.status >= 400 ? limits.error : limits.success;
    if (length > limit - transfer.received) {  // `received` never passes `limit`
        transfer.stopped_because = "resposta maior que o limite de " + size_text(limit);
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += length;
    if (!transfer.handlers.on_body) return length;
    PieceResult verdict;
    try {
        verdict = transfer.handlers.on_body(std::string_view(data, length));
    } catch (...) {
        return CURL_WRITEFUNC_ERROR;
    }
    if (!verdict) {
        transfer.stopped_because = std::move(verdict.error());
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

std::size_t on_body_wanted(char* out, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = transfer.request.body->read(transfer.sent, out, size * count);
    transfer.sent += n;
    return n;
}

// A redirect that keeps the method (307, 308) sends the body again from its start.
int on_body_rewind(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > transfer.request.body->size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.sent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}


bool has_header(const std::vector<std::string>& headers, std::string_view name_colon) {
    for (const auto& line : headers) {
        if (starts_with_ignoring_case(line, name_colon)) return true;
    }
    return false;
}

CURLcode configure(Transfer& transfer, const std::string& user_agent) {
    CURL* easy = transfer.easy.get();
    const Request& request = transfer.request;
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };

    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.error_text);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_USERAGENT, user_agent.c_str());
    // Only the web's own schemes: an address such as file:// or a redirect to another scheme
    // must not turn a service request into a local read.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps curl from carrying the hand-written cookie header to another host, port or scheme.
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    set(CURLOPT_TIMEOUT, 0L);
    set(CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_HEADERFUNCTION, &on_header_line);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set(CURLOPT_WRITEFUNCTION, &on_body_piece);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));

    std::vector<std::string> lines;
    lines.emplace_back("accept: */*");
    // curl would otherwise hold large bodies back for a "100 Continue" that not every
    // server sends.
    lines.emplace_back("Expect:");
    const bool with_body = sends_body(request);
    if (with_body && !has_header(request.headers, "content-type:")) {
        // Suppresses curl's own form content type for bodies the caller did not type.
        lines.emplace_back("Content-Type:");
    }
    lines.insert(lines.end(), request.headers.begin(), request.headers.end());
    for (const auto& line : lines) {
        if (code == CURLE_OK && !append_header(transfer.header_list, line.c_str())) {
            code = CURLE_OUT_OF_MEMORY;
        }
    }
    set(CURLOPT_HTTPHEADER, transfer.header_list.get());

    if (request.body) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_READFUNCTION, &on_body_wanted);
        set(CURLOPT_READDATA, static_cast<void*>(&transfer));
        set(CURLOPT_SEEKFUNCTION, &on_body_rewind);
        set(CURLOPT_SEEKDATA, static_cast<void*>(&transfer));
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (with_body) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, "");
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    if ((with_body && request.method != "POST") || (!with_body && request.method != "GET")) {
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return code;
}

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

void HttpClient::start(Request request, ResponseHandlers handlers) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->handlers = std::move(handlers);
    {
        std::lock_guard lock(queue_mutex_);
        queued_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
}

void HttpClient::launch(std::unique_ptr<Transfer> transfer) {
    const std::string& url = transfer->request.url;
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
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        fail_unstarted(*transfer, CURLE_OUT_OF_MEMORY,
                       std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)) + " (" + url + ")");
        return;
    }
    if (CURLcode code = configure(*transfer, user_agent_); code != CURLE_OK) {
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
        if (!deliver_head(*transfer)) code = CURLE_WRITE_ERROR;
    }
    if (code == CURLE_OK) {
        call_safely(transfer->handlers.on_done, TransferResult());
        return;
    }
    std::string what = !transfer->stopped_because.empty() ? transfer->stopped_because
                       : transfer->error_text[0] != '\0' ? std::string(transfer->error_text)
                                                          : std::string(curl_easy_strerror(code));
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string url = effective && *effective ? effective : transfer->request.url;
    transfer->membership = {};
    call_safely(transfer->handlers.on_done,
                TransferResult(std::unexpect, TransferError{static_cast<int>(code),
                                                            one_line(what + " (" + url + ")")}));
}

void HttpClient::run() {
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> arrived;
        bool stopping = false;
        {
            std::lock_guard lock(queue_mutex_);
            arrived.swap(queued_);
            stopping = stopping_;
        }
        if (stopping) {
            for (auto& transfer : arrived) {
                fail_unstarted(*transfer, CURLE_ABORTED_BY_CALLBACK,
                               "HTTP client shut down (" + transfer->request.url + ")");
            }
            break;
        }
        for (auto& transfer : arrived) launch(std::move(transfer));

        int active = 0;
        curl_multi_perform(multi_.get(), &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        // Woken early by start() and by the destructor; the timeout only bounds how long
        // curl's own timers (keep-alive, idle connection ageing) can wait.
        curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }

    while (!running_.empty()) {
        CURL* easy = running_.begin()->first;
        auto& transfer = *running_.begin()->second;
        std::snprintf(transfer.error_text, sizeof transfer.error_text, "HTTP client shut down");
        finish(easy, CURLE_ABORTED_BY_CALLBACK);
    }
    // Handlers of the transfers just ended may have asked for more; those end the same way.
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> late;
        {
            std::lock_guard lock(queue_mutex_);
            late.swap(queued_);
        }
        if (late.empty()) break;
        for (auto& transfer : late) {
            fail_unstarted(*transfer, CURLE_ABORTED_BY_CALLBACK,
                           "HTTP client shut down (" + transfer->request.url + ")");
        }
    }
}

}  // namespace velunor::net
