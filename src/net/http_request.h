// What the HTTP engine is asked to send and what it hands back. Plain records: the engine
// knows nothing of the service, its cookie or its JSON.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/proxy_credentials.h"

namespace velunor::net {

class StopSwitch;

// A request body as a sequence of byte pieces that are sent one after another. A piece can be
// shared with its producer, so a large buffer (a file read for an upload) goes on the wire
// without being copied into the body.
class RequestBody {
public:
    RequestBody() = default;
    explicit RequestBody(std::string bytes) { append(std::move(bytes)); }

    void append(std::string bytes);
    void append(std::shared_ptr<const std::string> bytes);

    std::size_t size() const { return size_; }

    // Copies up to `capacity` bytes starting at `offset` into `out`; returns how many.
    std::size_t read(std::size_t offset, char* out, std::size_t capacity) const;

private:
    std::vector<std::shared_ptr<const std::string>> pieces_;
    std::size_t size_ = 0;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The most bytes of an answer body the caller takes, counted as delivered (after gzip is
// decoded, so a small compressed answer cannot grow past them). An answer with status 400 or
// above is held to `error`, any other to `success`. Past a limit the transfer fails.
struct BodyLimits {
    std::size_t success = kNoLimit;
    std::size_t error = kNoLimit;
};

// A request that sends a body (POST, PUT, PATCH, or any request given one) follows redirects
// only within the origin (scheme, host and port) of the URL it was sent to: what it carries
// (a password, a file) must not reach a server it was not meant for. A redirect elsewhere
// fails the transfer, naming the refused target.
struct Request {
    std::string method;                // "GET", "POST", "PUT", "PATCH", "DELETE"
    std::string url;
    std::vector<std::string> headers;  // "name: value" lines, sent as written
    // Absent: no body. For POST, PUT and PATCH an absent body is sent as an empty one
    // (content-length 0) with no content type.
    std::optional<RequestBody> body;
    BodyLimits limits;
    // When given, the request can be ended through it (one switch per request).
    std::shared_ptr<StopSwitch> stop;
    // The proxy it goes through, as a URL ("http://host:3128", "socks5://host:1080"), or "" for
    // none. Absent: the client's proxy lookup decides, or without one the environment does.
    std::optional<std::string> proxy;
    // Sent to the proxy from the first attempt (any scheme libcurl knows: Basic, Digest, NTLM...).
    // Absent: the client's proxy authority may supply them (HttpClient::set_proxy_auth).
    std::optional<ProxyCredentials> proxy_credentials;
    // Who the request is made for (a window's label, or empty), handed back with a proxy's
    // challenge so the question goes where the person is.
    std::string requester;
};

struct Header {
    std::string name;   // as received; compare without regard to case
    std::string value;  // white space around it removed
};

// The status and headers of the final answer (after the redirects that were followed).
struct ResponseHead {
    long status = 0;
    std::vector<Header> headers;

    // The value of the first header with this name (any case), if any.
    const std::string* first(std::string_view name) const;
};

// Why a transfer did not complete: curl's code and a one-line description that names the
// kind of failure and the URL concerned.
struct TransferError {
    int code = 0;
    std::string description;
    bool stopped = false;  // ended through the request's StopSwitch
    // "host:port" of the proxy when the failure was reaching it or its tunnel; empty otherwise.
    std::string proxy;
    // The proxy answered 407: it wants a user name and password it was not given, or refused
    // the ones it was given. `proxy` names it.
    bool proxy_auth = false;
};

using TransferResult = std::expected<void, TransferError>;

// What a body handler makes of a piece: nothing to say, or the reason to stop the transfer
// (it then fails with that reason in its description).
using PieceResult = std::expected<void, std::string>;

// Called on the network thread. `on_head` runs at most once, before any `on_body`; `on_done`
// runs exactly once, last. When `on_done` reports success, `on_head` has run. `on_sent` runs
// each time curl takes another piece of the request body: bytes handed over so far (back to
// a lower figure when a redirect sends the body again) and the body's size.
struct ResponseHandlers {
    std::function<void(const ResponseHead&)> on_head;
    std::function<PieceResult(std::string_view piece)> on_body;
    std::function<void(TransferResult)> on_done;
    std::function<void(std::size_t sent, std::size_t total)> on_sent;
};

// A size as people read it, for messages about limits: "64 MiB", "512 KiB" or "100 bytes".
std::string size_text(std::size_t bytes);

}  // namespace velunor::net
