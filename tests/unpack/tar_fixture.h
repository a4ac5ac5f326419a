#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zy::testing {

enum class HeaderStyle { ustar, gnu, old };

// One handmade archive member; the defaults make a small regular file.
struct TarMember {
    std::string name;
    char type = '0';
    std::string data;
    std::string link_name;
    std::uint32_t mode = 0644;
    std::int64_t mtime = 1'700'000'000;
    HeaderStyle style = HeaderStyle::ustar;
};

// The header block of `member` with a correct checksum, followed by its data and padding.
std::string tar_member(TarMember const& member);
// A regular file member, and a link member (type '1' or '2').
std::string file_member(std::string name, std::string data = {}, std::uint32_t mode = 0644);
std::string link_member(std::string name, char type, std::string link_name);
// The member with its header's checksum computed again after an edit.
std::string rechecksummed(std::string member);
// The two zero blocks that end an archive.
std::string tar_end();
// A GNU long-name record for the member that follows.
std::string gnu_long_name(std::string_view name);
// One pax record, and a pax extended header holding records for the member that follows.
std::string pax_record(std::string_view key, std::string_view value);
std::string pax_header(std::string records);

std::string zstd_compress(std::string_view data, int level = 3);

// Writes `compressed` as the archive of a fresh target folder and runs the phase on it
// with no pause and no abort.
std::optional<std::string> unpack_bytes(std::string_view compressed,
                                        std::filesystem::path const& archive,
                                        std::filesystem::path const& target);

} // namespace zy::testing
