#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zy::platform {

// Bytes the current user may still write on the file system that holds `path`. A folder
// that does not exist yet is measured on its nearest existing ancestor. A relative or empty
// path, or one that cannot be measured at all, answers 0.
std::uint64_t free_space_bytes(std::string const& path);

// The machine's physical memory in bytes, when the system tells it.
std::optional<std::uint64_t> physical_memory_bytes();

// The current user's home folder as the user database records it.
std::optional<std::string> home_folder();

} // namespace zy::platform
