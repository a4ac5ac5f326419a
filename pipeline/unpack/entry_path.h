#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

bool is_valid_utf8(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// The names along an entry path inside the target folder ("." and empty names dropped), or
// nothing when the path could leave the folder: absolute, rooted, with a drive letter or with
// a ".." component. Both separators count, as they do on Windows.
std::optional<std::vector<std::string>> contained_components(std::string_view entry_path);

// Whether a symbolic link with `target` as its text, in a folder `link_folder_depth` folders
// below the target folder, points inside the target folder, judged on the names alone.
bool link_target_stays_inside(std::size_t link_folder_depth, std::string_view target);

} // namespace zy
