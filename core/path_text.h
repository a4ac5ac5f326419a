#pragma once

#include <string>
#include <string_view>

namespace zy {

// Joins a folder text and a name the way the target folder is used everywhere: the folder is
// taken exactly as given, and the platform's separator goes between the two unless the folder
// already ends in one. An empty folder leaves the name alone (the working folder).
std::string join_path(std::string_view folder, std::string_view name);

} // namespace zy
