#include "pipeline/unpack/confined_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zy {

namespace {

constexpr mode_t new_folder_mode = 0777;

std::string joined(std::span<std::string const> components) {
    std::string path = ".";
    for (std::string const& name : components)
        path += "/" + name;
    return path;
}

} // namespace

UniqueFd::~UniqueFd() {
    close();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int UniqueFd::close() {
    if (m_fd < 0)
        return 0;
    int const result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

bool OpenedFolder::leads_outside() const {
    return error == EXDEV;
}

OpenedFolder ConfinedFolder::open_root(std::string const& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    int const fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {UniqueFd(), errno};
    return {UniqueFd(fd), 0};
}

OpenedFolder ConfinedFolder::open_parent(std::span<std::string const> components,
                                         MissingFolders missing) const {
    auto const parent = components.empty() ? components : components.first(components.size() - 1);
    OpenedFolder folder = open_inside(parent);
    if (folder.error == ENOENT && missing == MissingFolders::create)
        return open_creating(parent);
    return folder;
}

OpenedFolder ConfinedFolder::create_folders(std::span<std::string const> components) const {
    return open_creating(components);
}

OpenedFolder ConfinedFolder::open_inside(std::span<std::string const> components) const {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    std::string const path = joined(components);
    int fd;
    do
        fd = static_cast<int>(::syscall(SYS_openat2, m_root.get(), path.c_str(), &how, sizeof how));
    while (fd < 0 && errno == EAGAIN);
    if (fd < 0)
        return {UniqueFd(), errno};
    return {UniqueFd(fd), 0};
}

// Walks down from the root, making each missing folder inside the one above it, which was
// itself opened without leaving the root.
OpenedFolder ConfinedFolder::open_creating(std::span<std::string const> components) const {
    OpenedFolder current = open_inside({});
    for (std::size_t depth = 1; depth <= components.size() && current.error == 0; ++depth) {
        OpenedFolder next = open_inside(components.first(depth));
        if (next.error == ENOENT) {
            if (::mkdirat(current.fd.get(), components[depth - 1].c_str(), new_folder_mode) != 0 &&
                errno != EEXIST)
                return {UniqueFd(), errno};
            next = open_inside(components.first(depth));
        }
        current = std::move(next);
    }
    return current;
}

} // namespace zy
