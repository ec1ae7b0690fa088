// Cuts a server-sent-event byte stream into events. It is fed the body piece by piece, as it
// arrives, and knows nothing of where the pieces come from.
//
// An event ends at the first two LF bytes in a row and includes them. Only the bytes of the
// one incomplete event are kept between pieces, and no byte is searched twice (the last kept
// byte is looked at again only to pair it with the next piece's first), so the work is linear
// in the length of the stream even when one event spans many pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velunor::service {

class SseEventCutter {
public:
    // Calls `on_event(std::string_view event)` for every event the piece completes, in order.
    // The view is valid only during the call.
    template <typename OnEvent>
    void feed(std::string_view piece, OnEvent&& on_event);

    // Bytes of the incomplete event held back; at the end of the stream they are dropped.
    std::size_t pending() const { return pending_.size(); }

private:
    std::string pending_;  // never contains two LF bytes in a row
};

namespace detail {
inline std::size_t find_event_end(std::string_view bytes, std::size_t from) {
    const std::size_t at = bytes.find("\n\n", from);
    return at == std::string_view::npos ? at : at + 2;
}
}  // namespace detail

template <typename OnEvent>
void SseEventCutter::feed(std::string_view piece, OnEvent&& on_event) {
    if (piece.empty()) return;
    if (pending_.empty()) {
        // Whole events are handed out straight from the piece; only its tail is kept.
        std::size_t start = 0;
        for (std::size_t end; (end = detail::find_event_end(piece, start)) != std::string_view::npos;
             start = end) {
            on_event(piece.substr(start, end - start));
        }
        pending_.assign(piece.substr(start));
        return;
    }
    // What is held has been searched already; only its last byte may pair with the piece.
    std::size_t from = pending_.size() - 1;
    pending_.append(piece);
    std::size_t start = 0;
    for (std::size_t end; (end = detail::find_event_end(pending_, from)) != std::string::npos;
         start = from = end) {
        on_event(std::string_view(pending_).substr(start, end - start));
    }
    // The kept tail lies inside the new piece, so this moves at most the piece's bytes.
    if (start > 0) pending_.erase(0, start);
}

}  // namespace velunor::service
