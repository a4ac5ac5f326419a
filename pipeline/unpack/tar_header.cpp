/*
 * Decodes 512-byte tar header blocks. format_of tells the old, ustar and GNU layouts apart by the
 * magic field, and parse_header uses the result to decide whether a ustar prefix extends the name
 * and whether the block holds a GNU sparse map. Numeric fields go through parse_numeric_field,
 * which reads octal text or the base-256 form; checksum_matches uses it for the stored checksum as
 * well. Callers check the checksum before parsing, and read each GNU sparse extension block with
 * parse_sparse_extension for as long as the previous block says another follows.
 */
#include "pipeline/unpack/tar_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zy {

namespace {

// Field positions of the header block.
struct Field {
    std::size_t offset;
    std::size_t length;
};
constexpr Field name_field{0, 100};
constexpr Field mode_field{100, 8};
constexpr Field size_field{124, 12};
constexpr Field mtime_field{136, 12};
constexpr Field checksum_field{148, 8};
constexpr std::size_t type_flag_offset = 156;
constexpr Field link_name_field{157, 100};
constexpr Field magic_field{257, 8};
constexpr Field prefix_field{345, 155};
// A GNU sparse header holds four 24-byte slots from offset 386 (386 + 4 × 24 = 482), then the
// extended flag at 482 and the real size at 483. An extension block holds 21 slots, which take 504
// bytes, and then its flag.
constexpr std::size_t gnu_sparse_offset = 386;
constexpr std::size_t gnu_sparse_count = 4;
constexpr std::size_t gnu_is_extended_offset = 482;
constexpr Field gnu_real_size_field{483, 12};
constexpr std::size_t sparse_region_size = 24;
constexpr std::size_t extension_sparse_count = 21;
constexpr std::size_t extension_is_extended_offset = 504;

constexpr std::string_view ustar_magic{"ustar\0", 6};
// The GNU magic spans both the magic and the version field, "ustar", two spaces and a zero, so it
// is checked first.
constexpr std::string_view gnu_magic{"ustar  \0", 8};

std::span<char const> field_of(TarBlock const& block, Field field) {
    return {block.data() + field.offset, field.length};
}

// A text field ends at its first zero byte or at the field's end.
std::string text_of(std::span<char const> field) {
    auto end = std::find(field.begin(), field.end(), '\0');
    return {field.begin(), end};
}

TarHeaderFormat format_of(TarBlock const& block) {
    std::string_view magic(block.data() + magic_field.offset, magic_field.length);
    if (magic == gnu_magic)
        return TarHeaderFormat::gnu;
    // ustar_magic includes its zero byte, so the GNU form, which has a space at that place, never
    // matches here; the version bytes are not checked.
    if (magic.substr(0, ustar_magic.size()) == ustar_magic)
        return TarHeaderFormat::ustar;
    return TarHeaderFormat::old;
}

std::optional<SparseRegion> parse_sparse_region(char const* at) {
    // Each slot holds a 12-byte offset followed by a 12-byte length.
    auto offset = parse_numeric_field({at, 12});
    auto length = parse_numeric_field({at + 12, 12});
    if (!offset || !length || *offset < 0 || *length < 0)
        return std::nullopt;
    return SparseRegion{static_cast<std::uint64_t>(*offset), static_cast<std::uint64_t>(*length)};
}

// Reads `count` region slots; an empty slot ends the list.
std::optional<std::vector<SparseRegion>> parse_sparse_slots(char const* at, std::size_t count) {
    std::vector<SparseRegion> regions;
    for (std::size_t slot = 0; slot < count; ++slot, at += sparse_region_size) {
        // A slot whose first byte is zero counts as empty, and no later slot is read even if it is
        // filled.
        if (at[0] == '\0')
            break;
        auto region = parse_sparse_region(at);
        if (!region)
            return std::nullopt;
        regions.push_back(*region);
    }
    return regions;
}

} // namespace

bool is_zero_block(TarBlock const& block) {
    // The reader treats the first all-zero block as the end of the archive.
    return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

bool checksum_matches(TarBlock const& block) {
    auto stored = parse_numeric_field(field_of(block, checksum_field));
    if (!stored)
        return false;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        // The checksum field itself counts as eight spaces because it cannot include its own sum;
        // a block that is all zeros apart from the field sums to 8 × 32 = 256.
        bool in_checksum =
            i >= checksum_field.offset && i < checksum_field.offset + checksum_field.length;
        // Bytes are summed as unsigned, so 0xff adds 255, not -1.
        sum += in_checksum ? ' ' : static_cast<unsigned char>(block[i]);
    }
    return sum == *stored;
}

std::optional<std::int64_t> parse_numeric_field(std::span<char const> field) {
    if (field.empty())
        return std::nullopt;
    auto const first = static_cast<unsigned char>(field[0]);
    if (first & 0x80) {
        // Base 256: big-endian two's complement, the top bit of the first byte marking the form.
        bool const negative = first & 0x40;
        std::uint64_t const fill = negative ? 0xff : 0x00;
        // A negative value starts with every bit set, so the shifts below sign-extend it.
        std::uint64_t value = negative ? ~0ULL : 0;
        for (std::size_t i = 0; i < field.size(); ++i) {
            auto byte = static_cast<unsigned char>(field[i]);
            // Clears the marker bit on positive values; on negative values that bit belongs to the
            // sign.
            if (i == 0 && !negative)
                byte &= 0x7f;
            // Before each shift the top byte must still equal the sign fill, so no significant
            // byte is pushed out. In a 12-byte field the first four bytes, marker included, must
            // be fill, and the last eight carry the value.
            if ((value >> 56) != fill)
                return std::nullopt;
            value = (value << 8) | byte;
        }
        auto const result = static_cast<std::int64_t>(value);
        // Catches a positive field whose kept bytes set bit 63, which would read as negative, and
        // the reverse.
        if ((result < 0) != negative)
            return std::nullopt;
        return result;
    }
    std::size_t i = 0;
    // Leading spaces are skipped, and the digits may be followed by spaces or zero bytes, so
    // fields padded either way are read.
    while (i < field.size() && field[i] == ' ')
        ++i;
    std::uint64_t value = 0;
    bool any_digit = false;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Refuses a digit that could push the value past INT64_MAX: (2^60 − 1) × 8 + 7 is exactly
        // INT64_MAX.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) >> 3))
            return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
        any_digit = true;
    }
    for (; i < field.size(); ++i) {
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    }
    // A field made only of spaces and zero bytes reads as 0.
    if (!any_digit)
        return field[0] == '\0' || field[0] == ' ' ? std::optional<std::int64_t>(0) : std::nullopt;
    return static_cast<std::int64_t>(value);
}

ParsedHeader parse_header(TarBlock const& block) {
    ParsedHeader parsed;
    TarHeader& header = parsed.header;
    header.format = format_of(block);
    header.type_flag = block[type_flag_offset];
    header.path = text_of(field_of(block, name_field));
    header.link_name = text_of(field_of(block, link_name_field));
    if (header.format == TarHeaderFormat::ustar) {
        std::string prefix = text_of(field_of(block, prefix_field));
        // A ustar header splits a long path, so prefix "usr/share" and name "doc/a.txt" join into
        // "usr/share/doc/a.txt". GNU headers use that area for other data, so only ustar headers
        // read it.
        if (!prefix.empty())
            header.path = prefix + "/" + header.path;
    }

    auto mode = parse_numeric_field(field_of(block, mode_field));
    auto size = parse_numeric_field(field_of(block, size_field));
    auto mtime = parse_numeric_field(field_of(block, mtime_field));
    // Only the first bad field among mode, size and mtime is named. The path is already set, so
    // the caller can report it.
    if (!mode)
        parsed.bad_field = "mode";
    else if (!size || *size < 0)
        parsed.bad_field = "size";
    else if (!mtime)
        parsed.bad_field = "mtime";
    if (!parsed.bad_field.empty())
        return parsed;
    // Keeps the permission, setuid, setgid and sticky bits and drops any higher bits.
    header.mode = static_cast<std::uint32_t>(*mode & 07777);
    header.size = static_cast<std::uint64_t>(*size);
    header.mtime = *mtime;

    if (header.format == TarHeaderFormat::gnu && header.type_flag == 'S') {
        auto regions = parse_sparse_slots(block.data() + gnu_sparse_offset, gnu_sparse_count);
        auto real_size = parse_numeric_field(field_of(block, gnu_real_size_field));
        if (!regions || !real_size || *real_size < 0) {
            parsed.bad_field = "sparse map";
            return parsed;
        }
        header.sparse_regions = std::move(*regions);
        // Any nonzero byte means at least one sparse extension block follows this header.
        header.sparse_extended = block[gnu_is_extended_offset] != '\0';
        header.sparse_real_size = static_cast<std::uint64_t>(*real_size);
    }
    return parsed;
}

std::optional<std::vector<SparseRegion>> parse_sparse_extension(TarBlock const& block,
                                                                bool& another_follows) {
    // The flag sits right after the 21 slots.
    another_follows = block[extension_is_extended_offset] != '\0';
    return parse_sparse_slots(block.data(), extension_sparse_count);
}

} // namespace zy
