// Cuts a server-sent-event byte stream into events. It is fed the body piece by piece, as it
// arrives, and knows nothing of where the pieces come from.
//
// An event ends at the first two LF bytes in a row and includes them. Only the bytes of the
// one incomplete event are kept between pieces, and every byte is looked at once (an LF also
// looks at the byte before it), so the work is linear in the length of the stream even when one
// event spans many pieces.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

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

    std::unique_ptr<char, Free> held_;  // never contains two LF bytes in a row
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

namespace detail {
// The next LF at or after `at`. Pieces of a few bytes (a slow or chatty server) are common
// enough that a call into the library for each would cost more than the search itself.
inline const char* find_lf(const char* at, const char* end) {
    if (end - at < 16) {
        for (; at != end; ++at) {
            if (*at == '\n') return at;
        }
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
}
}  // namespace detail

template <typename OnEvent>
void SseEventCutter::feed(std::string_view piece, OnEvent&& on_event) {
    const char* const end = piece.data() + piece.size();
    const char* start = piece.data();  // where the current event's bytes in this piece begin
    for (const char* lf = detail::find_lf(start, end); lf; lf = detail::find_lf(lf + 1, end)) {
        // Only a byte of the current event counts as the LF before this one.
        const bool after_lf = lf != start ? lf[-1] == '\n' : size_ > 0 && held_.get()[size_ - 1] == '\n';
        if (!after_lf) continue;
        const char* const next = lf + 1;
        if (size_ == 0) {
            // Whole events are handed out straight from the piece.
            on_event(std::string_view(start, static_cast<std::size_t>(next - start)));
        } else {
            hold(start, next);
            on_event(std::string_view(held_.get(), size_));
            release_large();
        }
        start = next;
    }
    if (start != end) hold(start, end);
}

}  // namespace velunor::service
