#pragma once

#include <string>

namespace zy::platform {

// Whether the file system reports anything (file, folder, ...) at `path`, following links.
// Any failure to ask counts as absent.
bool exists_following_links(std::string const& path);

} // namespace zy::platform
