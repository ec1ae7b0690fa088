// Text formatting with "{}" placeholders, for the few forms this program writes: "{}" for any
// text or number, "{:.2f}" for fixed decimals, "{:02}" for zero-padded integers, "{:g}" for the
// shortest plain form of a number. (The standard library here predates std::format.)
#pragma once

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

namespace velunor::devservice {

namespace strf_detail {

using Value = std::variant<std::string_view, long long, unsigned long long, double>;

template <class T>
Value value_of(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return std::string_view(v ? "true" : "false");
    else if constexpr (std::is_floating_point_v<T>) return static_cast<double>(v);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return static_cast<long long>(v);
    else if constexpr (std::is_integral_v<T>) return static_cast<unsigned long long>(v);
    else return std::string_view(v);
}

std::string render(const Value& value, std::string_view spec);
std::string apply(std::string_view pattern, const Value* values, std::size_t count);

}  // namespace strf_detail

template <class... Args>
std::string strf(std::string_view pattern, const Args&... args) {
    const strf_detail::Value values[] = {strf_detail::value_of(args)..., strf_detail::Value{std::string_view{}}};
    return strf_detail::apply(pattern, values, sizeof...(Args));
}

}  // namespace velunor::devservice
