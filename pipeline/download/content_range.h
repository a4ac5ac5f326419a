#pragma once

#include <optional>
#include <string_view>

namespace zy {

// The archive's size from a "content-range" value ("bytes 1000-4999/5000" gives 5000,
// "bytes */5000" too): the decimal number after the first "/". Nothing when the value holds a
// byte that is not visible ASCII or tab, has no "/", or no number after it ("*").
std::optional<double> total_from_content_range(std::string_view value);

// The first byte a "bytes FIRST-LAST/TOTAL" value says its body starts at.
std::optional<double> start_from_content_range(std::string_view value);

} // namespace zy
