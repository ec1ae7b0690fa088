/*
 * Keeps a body as shared pieces readable from any offset, and words sizes and finds headers for
 * answers. Reading stores no position: the caller passes the offset, so going back to send again
 * needs no reset here.
 */
#include "net/http_request.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace velunor::net {

void RequestBody::append(std::string bytes) {
    append(std::make_shared<const std::string>(std::move(bytes)));
}

void RequestBody::append(std::shared_ptr<const std::string> bytes) {
    if (!bytes || bytes->empty()) return;
    // Counted before the move, which leaves `bytes` null.
    size_ += bytes->size();
    pieces_.push_back(std::move(bytes));
}

std::size_t RequestBody::read(std::size_t offset, char* out, std::size_t capacity) const {
    std::size_t copied = 0;
    for (const auto& piece : pieces_) {
        if (copied == capacity) break;
        // With pieces of 3 and 5 bytes, offset 4 skips the first and becomes 1, then 4 bytes come
        // from the second.
        if (offset >= piece->size()) {
            offset -= piece->size();
            continue;
        }
        const std::size_t n = std::min(piece->size() - offset, capacity - copied);
        std::memcpy(out + copied, piece->data() + offset, n);
        copied += n;
        offset = 0;
    }
    return copied;
}

using ascii::equal_ignoring_case;

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * kKiB;
    // Only exact multiples use the larger unit: 1572864 is "1536 KiB", 1500 is "1500 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

const std::string* ResponseHead::first(std::string_view name) const {
    for (const auto& header : headers) {
        if (equal_ignoring_case(header.name, name)) return &header.value;
    }
    return nullptr;
}

}  // namespace velunor::net
