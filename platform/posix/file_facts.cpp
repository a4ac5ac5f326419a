#include "platform/file_facts.h"

#include <sys/stat.h>

namespace zy::platform {

bool exists_following_links(std::string const& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace zy::platform
