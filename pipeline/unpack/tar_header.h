#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zy {

inline constexpr std::size_t tar_block_size = 512;
using TarBlock = std::array<char, tar_block_size>;

// How a header block lays out its fields beyond the oldest common ones.
enum class TarHeaderFormat { old, ustar, gnu };

// One data region of a GNU sparse file: `length` bytes of the stored data belong at `offset`.
struct SparseRegion {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The fields of one header block, as recorded.
struct TarHeader {
    TarHeaderFormat format = TarHeaderFormat::old;
    std::string path;
    std::string link_name;
    char type_flag = '0';
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    // Only in GNU sparse headers.
    std::vector<SparseRegion> sparse_regions;
    bool sparse_extended = false;
    std::uint64_t sparse_real_size = 0;
};

bool is_zero_block(TarBlock const& block);

// Whether the stored checksum matches the block's unsigned byte sum (with the checksum field
// counted as spaces).
bool checksum_matches(TarBlock const& block);

// Reads a numeric field: octal text, or the GNU base-256 form for large values.
std::optional<std::int64_t> parse_numeric_field(std::span<char const> field);

// Reads a header block whose checksum has been checked; answers the name of a numeric field
// that holds no number as the failure.
struct ParsedHeader {
    TarHeader header;
    std::string bad_field;
};
ParsedHeader parse_header(TarBlock const& block);

// Reads the sparse regions of a GNU sparse extension block, and whether another one follows.
std::optional<std::vector<SparseRegion>> parse_sparse_extension(TarBlock const& block,
                                                                bool& another_follows);

} // namespace zy
