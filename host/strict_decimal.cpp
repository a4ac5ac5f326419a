/*
 * Parses a strict unsigned decimal from UTF-32 text, accepting only ASCII digits after one
 * optional plus.
 */
#include "host/strict_decimal.h"

#include <limits>

namespace zy {

std::optional<std::uint64_t> parse_unsigned_decimal(std::u32string_view text) {
    if (!text.empty() && text.front() == U'+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char32_t c : text) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        auto const digit = static_cast<std::uint64_t>(c - U'0');
        // The overflow check comes before the multiplication: 1844674407370955161 followed by 6 is
        // refused, while followed by 5 it gives exactly 2^64 - 1.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace zy
