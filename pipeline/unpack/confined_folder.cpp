/*
 * Confines every path opened during unpacking to one root folder by resolving it with openat2
 * relative to the root's descriptor. RESOLVE_BENEATH makes any escape fail with EXDEV. The
 * constructor records the root's device and inode so depth_of can find it again by climbing
 * through "..". open_creating grows a path one folder at a time, each mkdirat relative to a folder
 * already opened inside. UniqueFd closes each descriptor once, when it is replaced or destroyed.
 */
#include "pipeline/unpack/confined_folder.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zy {

namespace {

constexpr mode_t new_folder_mode = 0777;
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Deeper than any path the system accepts; a walk up that takes longer has lost its way.
constexpr std::size_t deepest_folder = 4096;

// Device and inode together name a folder however it was reached. Nothing is answered when fstat
// fails.
std::optional<std::pair<dev_t, ino_t>> identity_of(int fd) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::nullopt;
    return std::pair{facts.st_dev, facts.st_ino};
}

std::string joined(std::span<std::string const> components) {
    // Starting from "." keeps the path relative even for no components, which opens the root
    // itself.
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
        // The other value is left at -1, so its destructor never closes the descriptor taken here.
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int UniqueFd::close() {
    if (m_fd < 0)
        return 0;
    // The descriptor is set to -1 before closing, so a failed close is not repeated by the
    // destructor.
    int const result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

bool OpenedFolder::leads_outside() const {
    return error == EXDEV;
}

OpenedFolder ConfinedFolder::open_root(std::string const& path) {
    std::error_code ignored;
    // Errors are ignored here; a folder that still cannot be made shows up as the open's errno.
    std::filesystem::create_directories(path, ignored);
    int const fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {UniqueFd(), errno};
    return {UniqueFd(fd), 0};
}

ConfinedFolder::ConfinedFolder(UniqueFd root)
    : m_root(std::move(root)), m_root_identity(identity_of(m_root.get())) {}

OpenedFolder ConfinedFolder::open_parent(std::span<std::string const> components,
                                         MissingFolders missing) const {
    // With one component the parent list is empty, which opens the root. With none, it is the root
    // too.
    auto const parent = components.empty() ? components : components.first(components.size() - 1);
    OpenedFolder folder = open_inside(parent, folder_flags);
    // Only a missing folder leads to creation. EXDEV and other errors come back unchanged.
    if (folder.error == ENOENT && missing == MissingFolders::create)
        return open_creating(parent);
    return folder;
}

OpenedFolder ConfinedFolder::create_folders(std::span<std::string const> components) const {
    return open_creating(components);
}

std::optional<std::size_t> ConfinedFolder::depth_of(OpenedFolder const& folder) const {
    // Each turn climbs one level and counts it until the root's identity matches. O_PATH
    // descriptors are enough for fstat and "..". Example: a folder two levels below the root
    // answers 2.
    UniqueFd current(::openat(folder.fd.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t depth = 0; depth < deepest_folder && current.valid(); ++depth) {
        auto const identity = identity_of(current.get());
        if (!identity || !m_root_identity)
            return std::nullopt;
        if (*identity == *m_root_identity)
            return depth;
        current = UniqueFd(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return std::nullopt;
}

bool ConfinedFolder::resolves_outside(std::span<std::string const> components) const {
    return open_inside(components, O_PATH | O_CLOEXEC).leads_outside();
}

OpenedFolder ConfinedFolder::open_inside(std::span<std::string const> components, int flags) const {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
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
    OpenedFolder current = open_inside({}, folder_flags);
    for (std::size_t depth = 1; depth <= components.size() && current.error == 0; ++depth) {
        OpenedFolder next = open_inside(components.first(depth), folder_flags);
        if (next.error == ENOENT) {
            // EEXIST is accepted, so a folder that appears between the open and mkdirat is simply
            // opened.
            if (::mkdirat(current.fd.get(), components[depth - 1].c_str(), new_folder_mode) != 0 &&
                errno != EEXIST)
                return {UniqueFd(), errno};
            next = open_inside(components.first(depth), folder_flags);
        }
        // A failed reopen leaves its error in current, which ends the loop and is returned.
        current = std::move(next);
    }
    return current;
}

} // namespace zy
