/*
 * Builds tar archives byte by byte for tests. tar_member lays out a 512-byte header with octal
 * fields, appends the data padded to whole blocks and fixes the checksum through rechecksummed.
 * The other helpers fill a TarMember for files, links, GNU long names and pax headers.
 * unpack_bytes writes compressed bytes to disk and runs the real unpacking phase on them,
 * discarding its events.
 */
#include "tests/unpack/tar_fixture.h"

#include "core/event_sink.h"
#include "host/install_control_flags.h"
#include "pipeline/unpack/unpack_client_archive.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <fmt/format.h>
#include <stdexcept>
#include <zstd.h>

namespace zy::testing {

namespace {

constexpr std::size_t block = 512;

void put_text(std::string& header, std::size_t offset, std::size_t length, std::string_view text) {
    // Copies at most length bytes and adds no terminator; the header starts all zero, so shorter
    // text is left zero-padded.
    std::memcpy(header.data() + offset, text.data(), std::min(length, text.size()));
}

void put_octal(std::string& header, std::size_t offset, std::size_t length, std::uint64_t value) {
    // Writes length - 1 octal digits with leading zeros, leaving the field's last byte zero: mode
    // 0644 in an 8-byte field becomes 0000644.
    put_text(header, offset, length, fmt::format("{:0{}o}", value, length - 1));
}

class DiscardingSink final : public EventSink {
  public:
    void emit(std::string_view, std::string) override {}
};

} // namespace

std::string tar_member(TarMember const& member) {
    std::string header(block, '\0');
    put_text(header, 0, 100, member.name);
    put_octal(header, 100, 8, member.mode);
    put_octal(header, 108, 8, 0);
    put_octal(header, 116, 8, 0);
    put_octal(header, 124, 12, member.data.size());
    put_octal(header, 136, 12, static_cast<std::uint64_t>(member.mtime));
    header[156] = member.type;
    put_text(header, 157, 100, member.link_name);
    // The literal is split because a "\0" directly followed by "00" would be read as a single
    // octal escape.
    if (member.style == HeaderStyle::ustar)
        put_text(header, 257, 8,
                 std::string_view("ustar\0"
                                  "00",
                                  8));
    // GNU headers carry their own magic; HeaderStyle::old writes none.
    if (member.style == HeaderStyle::gnu)
        put_text(header, 257, 8, std::string_view("ustar  \0", 8));
    // Pads to a whole block: 3 bytes of data get 509 zero bytes, while 0 or 512 bytes get none.
    std::string padding((block - member.data.size() % block) % block, '\0');
    return rechecksummed(header + member.data + padding);
}

std::string rechecksummed(std::string member) {
    // The checksum counts its own field as eight spaces, and only the first 512 bytes, the header,
    // are summed.
    put_text(member, 148, 8, "        ");
    unsigned sum = 0;
    for (std::size_t i = 0; i < block; ++i)
        sum += static_cast<unsigned char>(member[i]);
    // Six octal digits, a NUL and a space fill the eight-byte field.
    put_text(member, 148, 8, fmt::format("{:06o}", sum) + std::string("\0 ", 2));
    return member;
}

std::string tar_end() {
    return std::string(2 * block, '\0');
}

std::string file_member(std::string name, std::string data, std::uint32_t mode) {
    TarMember member;
    member.name = std::move(name);
    member.data = std::move(data);
    member.mode = mode;
    return tar_member(member);
}

std::string link_member(std::string name, char type, std::string link_name) {
    TarMember member;
    member.name = std::move(name);
    member.type = type;
    member.link_name = std::move(link_name);
    return tar_member(member);
}

std::string gnu_long_name(std::string_view name) {
    TarMember member;
    member.name = "././@LongLink";
    member.type = 'L';
    member.data = std::string(name) + '\0';
    member.style = HeaderStyle::gnu;
    return tar_member(member);
}

std::string pax_record(std::string_view key, std::string_view value) {
    std::string body = fmt::format(" {}={}\n", key, value);
    // The length counts its own digits.
    std::size_t length = body.size() + 1;
    // Example: body " path=a\n" has 8 bytes, so 9 is tried first and fits, giving "9 path=a\n". A
    // 9-byte body first tries 10, whose two digits make 11, and 11 then fits.
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

std::string pax_header(std::string records) {
    TarMember member;
    member.name = "PaxHeaders/x";
    member.type = 'x';
    member.data = std::move(records);
    return tar_member(member);
}

std::string zstd_compress(std::string_view data, int level) {
    std::string compressed(ZSTD_compressBound(data.size()), '\0');
    std::size_t const size =
        ZSTD_compress(compressed.data(), compressed.size(), data.data(), data.size(), level);
    if (ZSTD_isError(size))
        throw std::runtime_error(ZSTD_getErrorName(size));
    compressed.resize(size);
    return compressed;
}

std::optional<std::string> unpack_bytes(std::string_view compressed,
                                        std::filesystem::path const& archive,
                                        std::filesystem::path const& target) {
    write_file(archive, compressed);
    DiscardingSink events;
    InstallControlFlags flags;
    return unpack_client_archive(events, flags, std::chrono::milliseconds(1), archive.string(),
                                 target.string());
}

} // namespace zy::testing
