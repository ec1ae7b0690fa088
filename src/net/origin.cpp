/*
 * Takes URLs apart and joins them with curl's own URL parser, so the results follow curl's reading
 * of an address. Both public functions turn away NUL bytes, load a handle that frees itself on
 * every return, and give nothing when a step fails. An origin comes out in one normalised
 * spelling, so two of them can be compared as plain strings.
 */
#include "net/origin.h"

#include <memory>

#include <curl/curl.h>

namespace velunor::net {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct PartDeleter {
    void operator()(char* part) const noexcept { curl_free(part); }
};
using Part = std::unique_ptr<char, PartDeleter>;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    // Owned before the copy, so curl's buffer is freed even if building the string throws.
    Part owned(raw);
    return std::string(owned.get());
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// curl stops reading a C string at a NUL byte, which would be another URL than the one given.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
    if (has_nul(url)) return std::nullopt;
    Url parsed(curl_url());
    // With no flags curl guesses no scheme: "example.com/a" fails here.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    auto host = part(parsed.get(), CURLUPART_HOST);
    auto port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    *scheme = lower(std::move(*scheme));
    if (*scheme != "http" && *scheme != "https") return std::nullopt;
    return *scheme + "://" + lower(std::move(*host)) + ":" + *port;
}

std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference) {
    if (has_nul(base) || has_nul(reference)) return std::nullopt;
    Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // Set on a handle that holds a URL already, a relative reference is resolved against it.
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(parsed.get(), CURLUPART_URL);
}

}  // namespace velunor::net
