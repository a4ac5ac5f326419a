#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zy {

// An unsigned 64-bit decimal number written as an optional single "+" and one or more ASCII
// digits, with nothing else around it. Anything else, or a value above 2^64 - 1, is no number.
std::optional<std::uint64_t> parse_unsigned_decimal(std::u32string_view text);

} // namespace zy
