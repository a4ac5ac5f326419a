/*
 * Writes one tar entry below the confined folder. extract_entry opens or creates the entry's
 * parent inside the root, then dispatches on the type flag to a hard link, a symbolic link or a
 * regular file whose data comes next from the TarReader. Each helper answers a failure text or
 * nothing. Entries whose paths or link targets would leave the root answer nothing and are skipped
 * silently. Existing names are unlinked before creation, so an old file or link is never written
 * through.
 */
#include "pipeline/unpack/entry_extraction.h"

#include "core/path_text.h"
#include "pipeline/unpack/entry_path.h"
#include "platform/os_error.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

namespace {

constexpr std::size_t copy_buffer_size = 8 * 1024;
// Only the owner may touch a file while it is being filled; its own mode comes at the end.
constexpr mode_t file_mode_while_writing = 0600;
// Masking with 0777 keeps only the permission bits, dropping setuid, setgid and sticky.
constexpr mode_t permission_bits = 0777;

std::string failed_to_unpack(TarEntry const& entry, EntryPlace const& place) {
    return fmt::format(fmt::runtime(failed_to_unpack_text), entry.path, place.destination);
}

std::array<timespec, 2> entry_times(TarEntry const& entry) {
    timespec const mtime{static_cast<time_t>(entry.mtime_seconds),
                         static_cast<long>(entry.mtime_nanoseconds)};
    // The entry's modification time serves for both access and modification.
    return {mtime, mtime};
}

bool write_all(int fd, char const* data, std::size_t size, std::optional<off_t> offset) {
    while (size > 0) {
        ssize_t const written =
            offset ? ::pwrite(fd, data, size, *offset) : ::write(fd, data, size);
        // A write interrupted by a signal is tried again. Zero bytes written counts as failure, so
        // the loop cannot spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
        // pwrite leaves the file position unchanged, so the offset is advanced by hand.
        if (offset)
            *offset += written;
    }
    return true;
}

// Copies `length` bytes of the entry's data into the file, at `offset` when one is given.
bool copy_data(TarReader& reader, int fd, std::uint64_t length, std::optional<off_t> offset) {
    std::array<char, copy_buffer_size> buffer;
    while (length > 0) {
        auto const wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        SourceRead read = reader.read_data(std::span(buffer).first(wanted));
        // An early end of the data counts as failure, since the header promised this many more
        // bytes.
        if (read.failed() || read.ended())
            return false;
        if (!write_all(fd, buffer.data(), read.size, offset))
            return false;
        // write_all received its own copy of the offset, so this copy is advanced separately.
        if (offset)
            *offset += static_cast<off_t>(read.size);
        length -= read.size;
    }
    return true;
}

bool fill_file(TarReader& reader, TarEntry const& entry, int fd) {
    if (!entry.sparse)
        return copy_data(reader, fd, entry.size, std::nullopt);
    // A sparse file's stored data goes region by region; what lies between reads as zeros.
    for (SparseRegion const& region : entry.sparse_regions) {
        if (!copy_data(reader, fd, region.length, static_cast<off_t>(region.offset)))
            return false;
    }
    // Truncating to the real size gives the file its full length even when the last region ends
    // short, so the tail reads as zeros.
    return ::ftruncate(fd, static_cast<off_t>(entry.real_size)) == 0;
}

std::optional<std::string> extract_file(OpenedFolder const& parent, TarReader& reader,
                                        TarEntry const& entry, EntryPlace const& place) {
    // No components means the entry names the root itself, which cannot become a file.
    if (place.components.empty())
        return failed_to_unpack(entry, place);
    char const* name = place.components.back().c_str();
    // An existing file is replaced, never written into: it may be a hard link shared with
    // another name, or a link leading somewhere else.
    ::unlinkat(parent.fd.get(), name, 0);
    // O_EXCL with O_NOFOLLOW fails, rather than opening through it, if something reappears at the
    // name after the unlink.
    UniqueFd file(::openat(parent.fd.get(), name,
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           file_mode_while_writing));
    if (!file.valid() || !fill_file(reader, entry, file.get()))
        return failed_to_unpack(entry, place);
    auto const times = entry_times(entry);
    // Times are set after every write, since writing would move the modification time forward
    // again.
    if (::futimens(file.get(), times.data()) != 0)
        return fmt::format(fmt::runtime(failed_to_set_mtime_text), place.destination);
    mode_t const mode = entry.mode & permission_bits;
    if (::fchmod(file.get(), mode) != 0)
        return fmt::format(fmt::runtime(failed_to_set_mode_text), mode, place.destination);
    // A failing close can report a delayed write error, so it counts as a failed unpack.
    if (file.close() != 0)
        return failed_to_unpack(entry, place);
    return std::nullopt;
}

bool same_file(OpenedFolder const& first_folder, char const* first_name,
               OpenedFolder const& second_folder, char const* second_name) {
    struct stat first {};
    struct stat second {};
    // AT_SYMLINK_NOFOLLOW compares the names themselves, so a link and its target never count as
    // the same file.
    return ::fstatat(first_folder.fd.get(), first_name, &first, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(second_folder.fd.get(), second_name, &second, AT_SYMLINK_NOFOLLOW) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<std::string> extract_hard_link(ConfinedFolder const& folder,
                                             OpenedFolder const& parent, TarEntry const& entry,
                                             EntryPlace const& place,
                                             std::string const& target_folder) {
    if (entry.link_name.empty())
        return fmt::format(fmt::runtime(hard_link_without_name_text), entry.path);
    // A rooted source or one using ".." is skipped without an error, like other paths outside.
    auto const source_components = contained_components(entry.link_name);
    if (!source_components)
        return std::nullopt;
    // The joined source path serves only in the failure text.
    std::string const source = join_path(target_folder, entry.link_name);
    auto const link_failed = [&](int error) {
        return fmt::format(fmt::runtime(hard_link_failed_text), platform::os_error_text(error),
                           source, place.destination);
    };
    OpenedFolder const source_parent =
        folder.open_parent(*source_components, MissingFolders::leave);
    if (source_parent.leads_outside())
        return std::nullopt;
    if (source_parent.error != 0)
        return link_failed(source_parent.error);
    // An empty list names the root, which a hard link can neither come from nor replace, so this
    // reports EISDIR.
    if (source_components->empty() || place.components.empty())
        return link_failed(EISDIR);
    char const* name = place.components.back().c_str();
    char const* source_name = source_components->back().c_str();
    // Linking a file to itself must not delete it first.
    if (same_file(source_parent, source_name, parent, name))
        return std::nullopt;
    ::unlinkat(parent.fd.get(), name, 0);
    // Without AT_SYMLINK_FOLLOW a link named as the source is linked itself, never followed.
    if (::linkat(source_parent.fd.get(), source_name, parent.fd.get(), name, 0) != 0)
        return link_failed(errno);
    return std::nullopt;
}

std::optional<std::string> extract_symlink(ConfinedFolder const& folder, OpenedFolder const& parent,
                                           TarEntry const& entry, EntryPlace const& place) {
    if (entry.link_name.empty())
        return fmt::format(fmt::runtime(empty_symlink_text), entry.path);
    // The target is judged from where the link really lands, which links already on the way
    // may have moved.
    auto const depth = folder.depth_of(parent);
    // Example: a link two folders deep with target ../../x stays inside, ending at depth 0.
    // ../../../x drops below zero and is skipped.
    if (!depth || !link_target_stays_inside(*depth, entry.link_name))
        return std::nullopt;
    auto const link_failed = [&](int error) {
        return fmt::format(fmt::runtime(symlink_failed_text), platform::os_error_text(error),
                           entry.link_name, place.destination);
    };
    // An empty place names the root itself, which already exists.
    if (place.components.empty())
        return link_failed(EEXIST);
    char const* name = place.components.back().c_str();
    ::unlinkat(parent.fd.get(), name, 0);
    if (::symlinkat(entry.link_name.c_str(), parent.fd.get(), name) != 0)
        return link_failed(errno);
    // Links already inside can make a harmless-looking target climb out; the kernel's own
    // resolution has the last word.
    if (folder.resolves_outside(place.components)) {
        ::unlinkat(parent.fd.get(), name, 0);
        return std::nullopt;
    }
    auto const times = entry_times(entry);
    // AT_SYMLINK_NOFOLLOW sets the link's own times, not its target's. Links get no mode here.
    if (::utimensat(parent.fd.get(), name, times.data(), AT_SYMLINK_NOFOLLOW) != 0)
        return fmt::format(fmt::runtime(failed_to_set_mtime_text), place.destination);
    return std::nullopt;
}

bool writes_nothing(char type_flag) {
    // Long-name and long-link records (L, K) and pax headers (x, g) describe other entries and
    // create no file.
    return type_flag == 'L' || type_flag == 'K' || type_flag == 'x' || type_flag == 'g';
}

} // namespace

bool is_directory_entry(TarEntry const& entry) {
    // Old-format archives mark folders by a trailing slash in the name rather than by type flag 5.
    bool const old_style_folder =
        entry.format == TarHeaderFormat::old && !entry.path.empty() && entry.path.back() == '/';
    return entry.type_flag == '5' || old_style_folder;
}

std::optional<std::string> extract_entry(ConfinedFolder const& folder, TarReader& reader,
                                         TarEntry const& entry, EntryPlace const& place,
                                         std::string const& target_folder) {
    if (writes_nothing(entry.type_flag))
        return std::nullopt;
    // Missing parent folders are created before the entry's own type is checked, so they remain
    // even when a link is then skipped.
    OpenedFolder const parent = folder.open_parent(place.components, MissingFolders::create);
    // A path through a link that leads out of the folder is passed over like a ".." path.
    if (parent.leads_outside())
        return std::nullopt;
    if (parent.error != 0)
        return failed_to_unpack(entry, place);
    switch (entry.type_flag) {
    case '1':
        return extract_hard_link(folder, parent, entry, place, target_folder);
    case '2':
        return extract_symlink(folder, parent, entry, place);
    // Every other type flag is written as a regular file from the entry's data.
    default:
        return extract_file(parent, reader, entry, place);
    }
}

} // namespace zy
