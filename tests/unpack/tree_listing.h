#pragma once

#include <filesystem>
#include <string>

namespace zy::testing {

enum class FolderTimes { listed, left_out };

// One line per item below `root`, sorted: kind, mode, link count, modification time (of
// folders only when asked), and the content's size and hash or the link's target. Hard links
// name the first path of their group. Two trees are alike when their listings are equal.
std::string list_tree(std::filesystem::path const& root, FolderTimes folder_times);

} // namespace zy::testing
