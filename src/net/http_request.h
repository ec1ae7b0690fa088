// What the HTTP engine is asked to send and what it hands back. Plain records: the engine
// knows nothing of the service, its cookie or its JSON.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::net {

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

struct Request {
    std::string method;                // "GET", "POST", "PUT", "PATCH", "DELETE"
    std::string url;
    std::vector<std::string> headers;  // "name: value" lines, sent as written
    // Absent: no body. For POST, PUT and PATCH an absent body is sent as an empty one
    // (content-length 0) with no content type.
    std::optional<RequestBody> body;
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
};

using TransferResult = std::expected<void, TransferError>;

// Called on the network thread. `on_head` runs at most once, before any `on_body`; `on_done`
// runs exactly once, last. When `on_done` reports success, `on_head` has run.
struct ResponseHandlers {
    std::function<void(const ResponseHead&)> on_head;
    std::function<void(std::string_view piece)> on_body;
    std::function<void(TransferResult)> on_done;
};

}  // namespace velunor::net
