/*
 * Keeps the service address and the session cookie, and decides which URLs may carry the cookie.
 * The cookie is stored with its issuer's origin, which lookups and address changes then compare
 * with that of their own URL. Origins are worked out before the cookie lock is taken.
 * normalize_base touches no state, and set_base stores its text as given, so trimming is the
 * caller's step.
 */
#include "service/api_state.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "net/origin.h"
#include "service/utf8.h"

namespace velunor::service {

ApiState::ApiState(std::string default_base, std::unique_ptr<net::HttpClient> client)
    : base_(std::move(default_base)), client_(std::move(client)) {}

std::expected<std::unique_ptr<ApiState>, std::string> create_api_state(std::string default_base) {
    auto client = net::HttpClient::create(kUserAgent);
    if (!client) return std::unexpected(std::string(kClientFailure));
    return std::make_unique<ApiState>(std::move(default_base), std::move(client));
}

std::string ApiState::base() const {
    std::shared_lock lock(base_mutex_);
    return base_;
}

bool ApiState::set_base(std::string base) {
    const auto origin = net::origin_of(base);
    {
        std::unique_lock lock(base_mutex_);
        base_ = std::move(base);
    }
    std::unique_lock lock(cookie_mutex_);
    // Two absent origins compare equal, so `origin` is tested first: moving to an address that is
    // no http(s) URL ends any session. Another path on the same scheme, host and port keeps it.
    if (!session_ || (origin && session_->origin == origin)) return false;
    session_.reset();
    return true;
}

std::optional<std::string> ApiState::cookie() const {
    std::shared_lock lock(cookie_mutex_);
    if (!session_) return std::nullopt;
    return session_->cookie;
}

std::optional<std::string> ApiState::cookie_for(std::string_view url) const {
    const auto origin = net::origin_of(url);
    std::shared_lock lock(cookie_mutex_);
    if (!session_ || !origin || session_->origin != origin) return std::nullopt;
    return session_->cookie;
}

void ApiState::set_cookie(std::optional<std::string> cookie, std::string_view issuer) {
    std::optional<Session> session;
    if (cookie) session = Session{std::move(*cookie), net::origin_of(issuer)};
    std::unique_lock lock(cookie_mutex_);
    session_ = std::move(session);
}

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string normalize_base(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = decode_utf8_at(text, begin);
        // Length 0 must stop the loop, since `begin` would not advance.
        if (length == 0 || !is_white_space(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        auto [c, length] = decode_utf8_at(text, start);
        // The decoded length must cover every byte stepped over. C2 A0 (a no-break space) gives 2
        // of 2 and is cut; a space followed by a stray 80 gives 1 of 2 and stays.
        if (length != end - start || !is_white_space(c)) break;
        end = start;
    }
    while (end > begin && text[end - 1] == '/') --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace velunor::service
