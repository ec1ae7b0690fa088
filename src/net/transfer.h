// One transfer of the HTTP engine: what it was asked, its curl handles, what has come back so
// far, and the curl callbacks that fill it in. Known only to the engine's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "net/curl_handles.h"
#include "net/http_request.h"

namespace velunor::net::detail {

struct Transfer {
    std::uint64_t id = 0;
    Request request;
    ResponseHandlers handlers;
    EasyHandle easy;
    HeaderList header_list;
    // Declared after `easy`: leaves the multi handle before the easy handle is cleaned up.
    MultiMembership membership;
    char error_text[CURL_ERROR_SIZE] = {};
    ResponseHead head;
    bool head_delivered = false;
    // The authentication schemes curl may use with the proxy (CURLOPT_PROXYAUTH).
    unsigned long proxy_schemes = CURLAUTH_ANY;
    std::size_t sent = 0;      // bytes of the body handed to curl so far
    std::size_t received = 0;  // bytes of the answer body delivered, as decoded
    // Why a callback stopped the transfer; it replaces curl's own description of the failure.
    std::string stopped_because;
    bool stopped = false;  // ended through the request's StopSwitch
    // A proxy answered the request itself with 407: that answer is not the caller's.
    bool refused_by_proxy = false;
};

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

// The description travels inside a one-line message, so a URL with control bytes in it must
// not break the line.
std::string one_line(std::string text);

// Hands the head to `on_head` once; false when the handler failed.
bool deliver_head(Transfer& transfer) noexcept;

// "host:port" of the transfer's proxy when `code` says the proxy could not be reached, refused
// the request or answered its tunnel with an error; empty otherwise.
std::string failed_proxy(Transfer& transfer, CURLcode code);

// Whether the proxy answered 407, to the request or to its tunnel's CONNECT.
bool challenged_by_proxy(Transfer& transfer);

// Whether the transfer went past its proxy: its request was forwarded or its tunnel opened.
bool went_past_proxy(Transfer& transfer, CURLcode code);

// How a request a proxy challenged ends when no credentials come.
TransferError proxy_refusal(const Transfer& transfer);

// Sets every option of the transfer's easy handle, its callbacks included.
CURLcode configure(Transfer& transfer, const std::string& user_agent);

// The transfer's single end: its stop switch learns it has ended, then `on_done` runs.
void report_done(Transfer& transfer, TransferResult result);

}  // namespace velunor::net::detail
