/*
 * Turns a folder tree into sorted text, one line per entry, so two trees compare with a single
 * string equality. Each line gives the entry's kind, permission bits, link count and nanosecond
 * modification time; folder times can be left out.
 */
#include "tests/unpack/tree_listing.h"

#include "tests/support/temp_folder.h"

#include <fmt/format.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zy::testing {

std::string list_tree(std::filesystem::path const& root, FolderTimes folder_times) {
    std::map<std::string, std::string> lines;
    std::map<std::pair<dev_t, ino_t>, std::string> first_name_of_inode;
    std::vector<std::filesystem::path> paths;
    for (auto const& item : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(item.path());
    // Sorting first makes the first name seen for each inode the same on every run.
    std::sort(paths.begin(), paths.end());
    for (auto const& path : paths) {
        std::string const name = path.lexically_relative(root).string();
        // lstat describes links themselves, so a link is listed with its own target rather than
        // with what it leads to.
        struct stat facts {};
        ::lstat(path.c_str(), &facts);
        std::string line = fmt::format("{:o} links={}", facts.st_mode & 07777, facts.st_nlink);
        bool const is_folder = S_ISDIR(facts.st_mode);
        if (!is_folder || folder_times == FolderTimes::listed)
            line += fmt::format(" mtime={}.{:09}", facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec);
        if (S_ISLNK(facts.st_mode)) {
            line = "link " + line + " -> " + std::filesystem::read_symlink(path).string();
        } else if (is_folder) {
            line = "folder " + line;
        } else {
            // Files that share a device and inode are hard links; later names refer back to the
            // first, and contents are compared by size and hash.
            auto [group, fresh] =
                first_name_of_inode.try_emplace({facts.st_dev, facts.st_ino}, name);
            std::string const content = read_file(path);
            line = fmt::format("file {} size={} hash={:x}{}", line, content.size(),
                               std::hash<std::string>{}(content),
                               fresh ? "" : " same as " + group->second);
        }
        lines[name] = line;
    }
    std::string listing;
    for (auto const& [name, line] : lines)
        listing += name + ": " + line + "\n";
    return listing;
}

} // namespace zy::testing
