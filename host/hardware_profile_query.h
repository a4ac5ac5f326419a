#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

inline constexpr char const* low_specs_answer = "LOW_SPECS";
inline constexpr char const* high_specs_answer = "HIGH_SPECS";
// Physical memory strictly below this many GB (2^30 bytes) makes a low-end machine.
inline constexpr double low_memory_threshold_gigabytes = 7.5;

inline constexpr char const* memory_program = "cmd";

// "LOW_SPECS" or "HIGH_SPECS" from the machine's physical memory, measured anew on every call.
// Never fails: memory that cannot be learned counts as plenty.
std::string check_hardware_profile();

std::string hardware_profile_for(std::optional<std::uint64_t> memory_bytes);

// The Windows way: wmic, started through cmd, prints the memory size.
std::vector<std::string> memory_tool_arguments();
// The number in the tool's output (its Unicode numeric characters, which must all be ASCII
// digits), or nothing.
std::optional<std::uint64_t> parse_memory_output(std::string_view output);
std::string measure_hardware_profile_with_wmic();

} // namespace zy
