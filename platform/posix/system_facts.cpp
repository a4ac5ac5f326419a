#include "platform/system_facts.h"

#include <cerrno>
#include <filesystem>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace zy::platform {

std::uint64_t free_space_bytes(std::string const& path) {
    std::filesystem::path candidate(path);
    // A NUL would cut the path short and measure another place.
    if (!candidate.is_absolute() || path.find('\0') != std::string::npos)
        return 0;
    for (;;) {
        struct statvfs facts {};
        if (::statvfs(candidate.c_str(), &facts) == 0)
            return static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
        // Only a missing part of the path sends us up to the parent; anything else (no
        // permission, an I/O error) means the place cannot be measured.
        bool const missing = errno == ENOENT || errno == ENOTDIR;
        if (!missing || candidate == candidate.parent_path())
            return 0;
        candidate = candidate.parent_path();
    }
}

std::optional<std::uint64_t> physical_memory_bytes() {
    long const pages = ::sysconf(_SC_PHYS_PAGES);
    long const page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::optional<std::string> home_folder() {
    long const suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace zy::platform
