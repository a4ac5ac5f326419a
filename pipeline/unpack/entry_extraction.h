#pragma once

#include "pipeline/unpack/confined_folder.h"
#include "pipeline/unpack/tar_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

// {} is the entry's name, then the destination path.
inline constexpr std::string_view failed_to_unpack_text = "failed to unpack `{}` into `{}`";
inline constexpr std::string_view failed_to_set_mtime_text = "failed to set mtime for `{}`";
// {} is the mode in octal, then the destination path.
inline constexpr std::string_view failed_to_set_mode_text =
    "failed to set permissions to {:o} for `{}`";
inline constexpr std::string_view hard_link_without_name_text =
    "hard link listed for {} but no link name found";
inline constexpr std::string_view empty_symlink_text = "symlink destination for {} is empty";
// {} is the system's error text, then the link's source and its destination.
inline constexpr std::string_view hard_link_failed_text = "{} when hard linking {} to {}";
inline constexpr std::string_view symlink_failed_text = "{} when symlinking {} to {}";

// Where one entry goes: its names below the target folder and the destination path they make.
struct EntryPlace {
    std::vector<std::string> components;
    std::string destination;
};

bool is_directory_entry(TarEntry const& entry);

// Writes one entry that is not a directory at its place, reading its data from `reader`.
// Entries that would reach outside the folder are passed over without a word; answers the
// failure text otherwise.
std::optional<std::string> extract_entry(ConfinedFolder const& folder, TarReader& reader,
                                         TarEntry const& entry, EntryPlace const& place,
                                         std::string const& target_folder);

} // namespace zy
