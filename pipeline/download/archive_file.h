#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zy {

// The archive being downloaded, open for appending for the length of one connection.
class ArchiveFile {
  public:
    enum class Opening { KeepBytes, DiscardBytes };

    // The open file, or the system's error text.
    static std::variant<ArchiveFile, std::string> open(std::string const& path, Opening opening);

    // Writes all of `bytes` at the end of the file; the system's error text when it cannot.
    std::optional<std::string> write_all(std::span<char const> bytes);
    void close() { m_file.reset(); }

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    explicit ArchiveFile(std::FILE* file) : m_file(file) {}
    std::unique_ptr<std::FILE, Closer> m_file;
};

} // namespace zy
