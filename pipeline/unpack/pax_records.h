#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

struct PaxRecord {
    std::string key;
    std::string value;
};

// Splits the data of a pax extended header into its "LENGTH KEY=VALUE\n" records; nothing
// when a record is malformed.
std::optional<std::vector<PaxRecord>> parse_pax_records(std::string_view data);

// A pax time: whole seconds and nanoseconds, such as "1700000000.5".
struct PaxTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
std::optional<PaxTime> parse_pax_time(std::string_view text);

std::optional<std::uint64_t> parse_pax_size(std::string_view text);

} // namespace zy
