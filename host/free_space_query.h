#pragma once

#include "host/query_answer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

inline constexpr char const* free_space_program = "powershell";

// Free space of the drive that holds `target_path`, in GB (2^30 bytes). Measured anew on
// every call; 0 when it cannot be read. The only error is a measuring tool that cannot be
// started.
QueryAnswer<double> check_disk_space(std::string const& target_path);

// The Windows way: PowerShell asks .NET for the free space of the path's drive.

// The one PowerShell expression; the escaped path is its only part that depends on input.
std::string free_space_expression(std::string_view target_path);
std::vector<std::string> free_space_arguments(std::string_view target_path);
// The number PowerShell printed, or nothing when its output is anything but a plain number.
std::optional<std::uint64_t> parse_free_space_output(std::string_view output);
QueryAnswer<double> measure_free_space_with_powershell(std::string const& target_path);

} // namespace zy
