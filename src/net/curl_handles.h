// Owners for libcurl's C handles, so that no cleanup path is written by hand. The multi
// membership of an easy handle is an owner too: it detaches the handle before the handle dies.
#pragma once

#include <memory>
#include <utility>

#include <curl/curl.h>

namespace velunor::net {

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Appends one "name: value" line; false when curl could not allocate it (the list is intact).
inline bool append_header(HeaderList& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
}

// An easy handle's place in a multi handle, left when this object dies.
class MultiMembership {
public:
    MultiMembership() = default;
    MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
    MultiMembership(MultiMembership&& other) noexcept
        : multi_(std::exchange(other.multi_, nullptr)), easy_(std::exchange(other.easy_, nullptr)) {}
    MultiMembership& operator=(MultiMembership&& other) noexcept {
        if (this != &other) {
            leave();
            multi_ = std::exchange(other.multi_, nullptr);
            easy_ = std::exchange(other.easy_, nullptr);
        }
        return *this;
    }
    ~MultiMembership() { leave(); }

private:
    void leave() noexcept {
        if (multi_) curl_multi_remove_handle(multi_, easy_);
        multi_ = nullptr;
    }
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

}  // namespace velunor::net
