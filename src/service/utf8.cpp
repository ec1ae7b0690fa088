/*
 * Checks, repairs and decodes UTF-8. The three public functions rest on valid_sequence, which
 * judges the bytes at one position and tells how far to move on, so they agree on what is well
 * formed. Checking stops at the first bad sequence, repairing steps over it, and decoding looks at
 * a single position.
 */
#include "service/utf8.h"

#include <cstdint>

namespace velunor::service {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or 0 when it is not valid; `consumed` then
// tells how many bytes form the invalid subsequence (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t at, std::size_t& consumed) {
    // Reading past the end gives 0 instead of touching memory outside the view.
    auto byte = [&](std::size_t i) -> std::uint8_t {
        return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
    };
    const std::uint8_t lead = byte(at);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out as leads, because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowing the second byte is what rules out the remaining bad forms: E0 80 would be
        // overlong, ED A0 would begin a surrogate, F0 80 would be overlong, and F4 90 would lie
        // above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= s.size()) return 0;
        const std::uint8_t b = byte(at + i);
        const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return 0;
        // Counts the good bytes so far. For E2 82 41 the second byte fits and the third does not,
        // so 0 is returned with `consumed` 2, and 41 is read afresh as "A".
        consumed = i + 1;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t consumed = 0;
        const std::size_t length = valid_sequence(bytes, at, consumed);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string text;
    // A replaced byte can grow from one to three, so the extra room is a hint and not a bound.
    text.reserve(bytes.size() + 8);
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = valid_sequence(bytes, at, consumed);
        if (length == 0) {
            text += kReplacement;
            at += consumed;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view bytes, std::size_t at) {
    // The length tells failure from a real NUL character, which gives {0, 1}.
    if (at >= bytes.size()) return {0, 0};
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence(bytes, at, consumed);
    if (length == 0) return {0, 0};
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    // The shift strips the length bits from the lead: 0x1F remains for two bytes, 0x0F for three
    // and 0x07 for four. E2 82 AC starts with 2, becomes 0x82 and ends as U+20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<std::uint8_t>(bytes[at + i]) & 0x3F);
    return {c, length};
}

}  // namespace velunor::service
