#include "net/transfer.h"

#include <optional>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "common/proxy_address.h"
#include "net/origin.h"
#include "net/stop_switch.h"

namespace velunor::net::detail {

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

bool method_carries_body(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

bool sends_body(const Request& request) {
    return request.body.has_value() || method_carries_body(request.method);
}

bool through_proxy(const Request& request) { return request.proxy && !request.proxy->empty(); }

constexpr long kProxyAuthenticationRequired = 407;

long connect_code(Transfer& transfer) {
    long code = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_HTTP_CONNECTCODE, &code);
    return code;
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
    if (transfer.refused_by_proxy || !transfer.handlers.on_body) return length;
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
    if (n > 0) call_safely(transfer.handlers.on_sent, transfer.sent, transfer.request.body->size());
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

}  // namespace

std::string one_line(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

// The status is read when the body begins (or the transfer ends): by then curl has the final
// answer's status line, after any redirects it followed.
bool deliver_head(Transfer& transfer) noexcept {
    if (transfer.head_delivered) return true;
    transfer.head_delivered = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = status;
    // curl reads the 407s of its own exchange with the proxy's authentication without passing
    // them on: one that arrives here is the proxy's last word, and it is no answer of the server.
    if (status == kProxyAuthenticationRequired && through_proxy(transfer.request)) {
        transfer.refused_by_proxy = true;
        return true;
    }
    return call_safely(transfer.handlers.on_head, std::as_const(transfer.head));
}

bool challenged_by_proxy(Transfer& transfer) {
    if (transfer.stopped || !through_proxy(transfer.request)) return false;
    return transfer.refused_by_proxy || connect_code(transfer) == kProxyAuthenticationRequired;
}

bool went_past_proxy(Transfer& transfer, CURLcode code) {
    if (!through_proxy(transfer.request) || transfer.refused_by_proxy) return false;
    const long tunnel = connect_code(transfer);
    return (tunnel >= 200 && tunnel < 300) || (tunnel == 0 && code == CURLE_OK);
}

TransferError proxy_refusal(const Transfer& transfer) {
    return TransferError{CURLE_PROXY,
                         one_line("o proxy pede usuário e senha (HTTP 407) (" + transfer.request.url + ")"),
                         false, proxy_host_port(transfer.request.proxy.value_or("")), true};
}

std::string failed_proxy(Transfer& transfer, CURLcode code) {
    if (!through_proxy(transfer.request) || transfer.stopped) return {};
    const long tunnel = connect_code(transfer);
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // With a proxy, curl connects only to it: failing to connect, or to connect in time, is the
    // proxy's. A tunnel answered with an error status is the proxy refusing.
    const bool at_proxy = code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT ||
                          code == CURLE_PROXY || tunnel >= 300 ||
                          (code == CURLE_OPERATION_TIMEDOUT && status == 0 && tunnel == 0);
    return at_proxy ? proxy_host_port(*transfer.request.proxy) : std::string();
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
    if (request.proxy) {
        // "" is no proxy at all, whatever the environment names. Through an http proxy, https
        // goes in a tunnel, and the service's certificate is checked inside it as without one.
        set(CURLOPT_PROXY, request.proxy->c_str());
        set(CURLOPT_PROXYAUTH, static_cast<long>(transfer.proxy_schemes));
        if (request.proxy_credentials) {
            set(CURLOPT_PROXYUSERNAME, request.proxy_credentials->username.c_str());
            set(CURLOPT_PROXYPASSWORD, request.proxy_credentials->password.c_str());
        }
    }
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


void report_done(Transfer& transfer, TransferResult result) {
    if (transfer.request.stop) transfer.request.stop->detach();
    call_safely(transfer.handlers.on_done, std::move(result));
}

}  // namespace velunor::net::detail
