#include "platform/file_facts.h"

#include <sys/stat.h>

namespace zy::platform {

bool exists_following_links(std::string const& path) {
    // The system would read the text only up to a NUL and answer for another path.
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace zy::platform
