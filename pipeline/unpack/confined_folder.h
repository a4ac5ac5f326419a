#pragma once

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>

namespace zy {

// An open file descriptor, closed when the value goes away.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and answers the system's error code of the close, 0 when it went well.
    int close();

  private:
    int m_fd = -1;
};

enum class MissingFolders { leave, create };

// An open folder, or the system's error code for why it could not be opened.
struct OpenedFolder {
    UniqueFd fd;
    int error = 0;
    // The path would have left the confined folder through a link.
    bool leads_outside() const;
};

// The target folder as the only place where entries may go. Every path below it is resolved
// by the kernel relative to the folder's own descriptor, refusing whatever would step outside
// it: a link to an absolute path, a link whose ".." climbs above the folder. Links that stay
// inside are followed as usual.
class ConfinedFolder {
  public:
    // Opens `path`, creating it and its parents first when it is missing.
    static OpenedFolder open_root(std::string const& path);

    explicit ConfinedFolder(UniqueFd root);

    // Opens the folder that holds the last of `components` (the folder itself for a single
    // component), creating missing folders on the way when asked.
    OpenedFolder open_parent(std::span<std::string const> components, MissingFolders missing) const;

    // Creates the folder named by `components` and every missing parent.
    OpenedFolder create_folders(std::span<std::string const> components) const;

    // How many folders `folder` really lies below the root, whatever links led to it; nothing
    // when it cannot be told.
    std::optional<std::size_t> depth_of(OpenedFolder const& folder) const;

    // Whether following `components`, links included, would step outside the root.
    bool resolves_outside(std::span<std::string const> components) const;

  private:
    OpenedFolder open_inside(std::span<std::string const> components, int flags) const;
    OpenedFolder open_creating(std::span<std::string const> components) const;

    UniqueFd m_root;
    std::optional<std::pair<dev_t, ino_t>> m_root_identity;
};

} // namespace zy
