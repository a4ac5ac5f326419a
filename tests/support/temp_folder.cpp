/*
 * Creates a uniquely named folder with mkdtemp. On destruction it gives the owner full rights on
 * every entry before removing the whole tree, and it ignores every error on the way. read_file and
 * write_file move whole files as raw bytes.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zy::testing {

TempFolder::TempFolder() {
    // mkdtemp fills in the six trailing X characters in place, so the pattern string becomes the
    // created path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zy-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Read-only entries made by a test must not keep the folder from being removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are passed over, because permissions would otherwise act on their targets,
        // which may lie outside the folder. A directory gets its owner bits before the iterator
        // steps into it, so a locked subfolder can still be walked.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_file(std::filesystem::path const& path) {
    // A file that cannot be opened gives an empty string, since the stream yields no bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(std::filesystem::path const& path, std::string_view content) {
    // Truncates any existing file, and binary mode writes the bytes unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace zy::testing
