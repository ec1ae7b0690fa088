// Cuts a server-sent-event byte stream into events. It is fed the body piece by piece, as it
// arrives, and knows nothing of where the pieces come from.
//
// An event ends at its blank line and includes it: the first place where two LF bytes meet (the
// service's own form), or where a proxy that rewrote the line ends left CR LF CR LF (also LF CR
// LF) or CR CR. Only bytes of the current event count, so an event never ends in the middle of
// an earlier one's blank line. After CR CR the LF of a CR CR LF stays with the next event, where
// it is an empty line. Only the bytes of the one incomplete event are kept between pieces, and
// each byte of a piece is looked at no more than twice (a line end also looks at the two bytes
// before it), so the work is linear in the length of the stream even when one event spans many
// pieces.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace velunor::service {

class SseEventCutter {
public:
    SseEventCutter() = default;
    SseEventCutter(SseEventCutter&& other) noexcept
        : held_(std::move(other.held_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    SseEventCutter& operator=(SseEventCutter&& other) noexcept {
        held_ = std::move(other.held_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    // Calls `on_event(std::string_view event)` for every event the piece completes, in order.
    // The view is valid only during the call.
    template <typename OnEvent>
    void feed(std::string_view piece, OnEvent&& on_event);

    // Bytes of the incomplete event held back; at the end of the stream they are dropped.
    std::size_t pending() const { return size_; }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };

    // The held bytes grow with realloc rather than as a std::string: a long event grows in
    // place (at the top of the heap, or by remapping pages) instead of being copied at each
    // doubling, and a one-byte piece costs a byte store, not a general append.
    void hold(const char* from, const char* to) {
        const auto count = static_cast<std::size_t>(to - from);
        if (count > capacity_ - size_) grow(size_ + count);
        char* const at = held_.get() + size_;
        if (count < 16) {
            for (std::size_t i = 0; i < count; ++i) at[i] = from[i];
        } else {
            std::memcpy(at, from, count);
        }
        size_ += count;
    }

    void grow(std::size_t needed) {
        std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
        while (capacity < needed) capacity *= 2;
        void* const bytes = std::realloc(held_.get(), capacity);
        if (!bytes) throw std::bad_alloc();
        (void)held_.release();
        held_.reset(static_cast<char*>(bytes));
        capacity_ = capacity;
    }

    // After one very large event the buffer is let go, so it does not stay for the stream's life.
    void release_large() {
        size_ = 0;
        if (capacity_ > kKeptCapacity) {
            held_.reset();
            capacity_ = 0;
        }
    }

    static constexpr std::size_t kKeptCapacity = 1 << 20;
    // From this size on a piece is looked through for a CR first (one pass of the C library).
    static constexpr std::size_t kLongPiece = 256;

    // The byte `back` places before `at` in the current event (in the piece from `start`, then
    // in the held bytes), or 0 when the event is shorter.
    char before(const char* at, const char* start, std::size_t back) const {
        const auto in_piece = static_cast<std::size_t>(at - start);
        if (back <= in_piece) return *(at - back);
        back -= in_piece;
        return back <= size_ ? held_.get()[size_ - back] : '\0';
    }

    // Whether the line end at `at` (a CR or an LF) ends the current event.
    bool ends_event(const char* at, const char* start) const {
        const char last = before(at, start, 1);
        if (*at == '\r') return last == '\r';
        return last == '\n' || (last == '\r' && before(at, start, 2) == '\n');
    }

    std::unique_ptr<char, Free> held_;  // never contains an event's end
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

namespace detail {

// Calls `at_line_end(at)` for every CR and LF of [at, end), in order. Where the processor
// compares 16 bytes at once, the line ends of each block are marked together; the rest is a
// plain loop. For pieces too short for a call into the library to pay, and those that hold a CR.
template <typename AtLineEnd>
void each_line_end(const char* at, const char* end, AtLineEnd&& at_line_end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        auto found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        for (; found != 0; found &= found - 1) at_line_end(at + __builtin_ctz(found));
    }
#endif
    for (; at != end; ++at) {
        if (*at == '\n' || *at == '\r') at_line_end(at);
    }
}

// Calls `at_line_end(at)` for every LF of [at, end), in order, with the C library's search. The
// second LF of a blank line is the very next byte, found without a call.
template <typename AtLineEnd>
void each_lf(const char* at, const char* end, AtLineEnd&& at_line_end) {
    const auto next_lf = [end](const char* from) -> const char* {
        if (from == end) return nullptr;
        if (*from == '\n') return from;
        return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    };
    for (at = next_lf(at); at; at = next_lf(at + 1)) at_line_end(at);
}

}  // namespace detail

template <typename OnEvent>
void SseEventCutter::feed(std::string_view piece, OnEvent&& on_event) {
    const char* const end = piece.data() + piece.size();
    const char* start = piece.data();  // where the current event's bytes in this piece begin
    const auto at_line_end = [&](const char* at) {
        if (!ends_event(at, start)) return;
        const char* const next = at + 1;
        if (size_ == 0) {
            // Whole events are handed out straight from the piece.
            on_event(std::string_view(start, static_cast<std::size_t>(next - start)));
        } else {
            hold(start, next);
            on_event(std::string_view(held_.get(), size_));
            release_large();
        }
        start = next;
    };
    if (piece.size() < 16) {
        // A few bytes (a slow or chatty server): looked at one by one.
        for (const char* at = start; at != end; ++at) {
            if (*at == '\n' || *at == '\r') at_line_end(at);
        }
    } else if (piece.size() >= kLongPiece && !std::memchr(start, '\r', piece.size())) {
        // A piece of the service's own form holds no CR: looking for one once lets the search
        // for LF alone, the fastest there is, do the rest.
        detail::each_lf(start, end, at_line_end);
    } else {
        detail::each_line_end(start, end, at_line_end);
    }
    if (start != end) hold(start, end);
}

}  // namespace velunor::service
