#pragma once

#include "core/config.h"
#include "host/query_answer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zy {

inline constexpr char const* required_space_fallback = "2.30 GB";
inline constexpr char const* required_space_format = "{:.2f} GB";
// The unpacked client takes this much more room than its archive.
inline constexpr double required_space_factor = 1.22;

// The space the installation needs, from the archive size a HEAD request to the size-probe
// address announces. Every network outcome yields a text; the only error is an HTTP client
// that cannot be created.
QueryAnswer<std::string> get_required_space_dynamic(InstallerConfig const& config);

// The text for an announced archive length (nothing: none was learned).
std::string required_space_text(std::optional<std::uint64_t> archive_length);

} // namespace zy
