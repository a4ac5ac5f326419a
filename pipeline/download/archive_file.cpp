#include "pipeline/download/archive_file.h"

#include "platform/os_error.h"

#include <cerrno>

namespace zy {

std::variant<ArchiveFile, std::string> ArchiveFile::open(std::string const& path, Opening opening) {
    std::FILE* file = std::fopen(path.c_str(), opening == Opening::KeepBytes ? "ab" : "wb");
    if (file == nullptr)
        return platform::os_error_text(errno);
    // Blocks are already large; a library buffer would only copy them once more and hide a
    // failing write until later.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return ArchiveFile(file);
}

std::optional<std::string> ArchiveFile::write_all(std::span<char const> bytes) {
    if (!m_file)
        return platform::os_error_text(EBADF);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size())
        return platform::os_error_text(errno != 0 ? errno : EIO);
    return std::nullopt;
}

} // namespace zy
