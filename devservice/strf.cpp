/*
 * Expands the placeholders of a pattern into text. apply() walks the pattern once, copies ordinary
 * characters and hands each placeholder's value, with the text after its colon, to render(), which
 * picks the form by value type first and spec second. Values are used strictly left to right, one
 * per placeholder.
 */
#include "devservice/strf.h"

#include <array>

namespace velunor::devservice::strf_detail {

std::string render(const Value& value, std::string_view spec) {
    std::array<char, 64> buffer{};
    if (const auto* text = std::get_if<std::string_view>(&value)) return std::string(*text);
    if (const auto* d = std::get_if<double>(&value)) {
        if (spec.size() >= 3 && spec.front() == '.' && spec.back() == 'f') {
            int decimals = std::stoi(std::string(spec.substr(1, spec.size() - 2)));
            std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, *d);
            return buffer.data();
        }
        if (spec == "g") {
            std::snprintf(buffer.data(), buffer.size(), "%g", *d);
            return buffer.data();
        }
        // Gives the shortest digits that read back as the same double. No terminator is written,
        // so the end pointer sets the length.
        auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *d);
        return std::string(buffer.data(), end);
    }
    std::string digits = std::visit(
        [](const auto& v) -> std::string {
            // Needed only so the visitor compiles for every alternative; text has already returned
            // above.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>) return std::string(v);
            else return std::to_string(v);
        },
        value);
    // "0N": at least N digits, zeros in front.
    if (spec.size() >= 2 && spec.front() == '0') {
        std::size_t width = static_cast<std::size_t>(std::stoi(std::string(spec.substr(1))));
        // The sign is left out of the width: -7 with "02" gives "-07".
        bool negative = !digits.empty() && digits.front() == '-';
        std::string body = negative ? digits.substr(1) : digits;
        if (body.size() < width) body.insert(0, width - body.size(), '0');
        return (negative ? "-" : "") + body;
    }
    return digits;
}

std::string apply(std::string_view pattern, const Value* values, std::size_t count) {
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            auto close = pattern.find('}', i);
            // Without a closing brace or a value left, the brace is copied as plain text, as is
            // one with other content, such as {x}.
            if (close != std::string_view::npos && next < count) {
                std::string_view inside = pattern.substr(i + 1, close - i - 1);
                if (inside.empty() || inside.front() == ':') {
                    // For "{:.2f}" inside is ":.2f" and the spec passed on is ".2f".
                    out += render(values[next++], inside.empty() ? inside : inside.substr(1));
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

}  // namespace velunor::devservice::strf_detail
