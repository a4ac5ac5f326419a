/*
 * Reads the two numbers a download needs from a content-range value: the archive's total after the
 * slash, and the body's first byte after the bytes unit. Both go through whole_decimal. It accepts
 * only a complete run of ASCII digits that fits 64 bits and returns it as a double.
 */
#include "pipeline/download/content_range.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace zy {

namespace {

bool is_visible_ascii_or_tab(char c) {
    auto const byte = static_cast<unsigned char>(c);
    return (byte >= 32 && byte <= 126) || byte == '\t';
}

// All of `digits` as an unsigned decimal number.
std::optional<double> whole_decimal(std::string_view digits) {
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit, so the end check rejects trailing text: "5000 "
    // gives nothing, and so does an empty or signed value.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<double>(value);
}

} // namespace

std::optional<double> total_from_content_range(std::string_view value) {
    if (!std::all_of(value.begin(), value.end(), is_visible_ascii_or_tab))
        return std::nullopt;
    auto const slash = value.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return whole_decimal(value.substr(slash + 1));
}

std::optional<double> start_from_content_range(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (!value.starts_with(unit))
        return std::nullopt;
    value.remove_prefix(unit.size());
    return whole_decimal(value.substr(0, value.find('-')));
}

} // namespace zy
