#pragma once

#include "pipeline/unpack/byte_source.h"
#include "pipeline/unpack/pax_records.h"
#include "pipeline/unpack/tar_header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

inline constexpr std::string_view failed_to_read_entire_block_text = "failed to read entire block";
inline constexpr std::string_view checksum_mismatch_text = "archive header checksum mismatch";
inline constexpr std::string_view orphan_extension_text =
    "members found describing a future member but no future member found";
inline constexpr std::string_view two_long_names_text =
    "two long name entries describing the same member";
inline constexpr std::string_view two_pax_extensions_text =
    "two pax extensions entries describing the same member";
inline constexpr std::string_view malformed_pax_text = "malformed pax extension";
inline constexpr std::string_view unexpected_end_text = "unexpected end of archive inside an entry";
// {} is the field's name, then the entry's path.
inline constexpr std::string_view bad_numeric_field_text =
    "numeric field was not a number when getting {} for {}";
// {} is the record's size, then the limit.
inline constexpr std::string_view oversized_record_text =
    "long name or pax record of {} bytes is larger than the limit of {} bytes";
inline constexpr std::string_view bad_sparse_map_text = "sparse map of {} does not match its data";

// Long names and pax records are held in memory, so their size is bounded.
inline constexpr std::uint64_t max_extension_record_size = 1 << 20;

// One archive entry after its long-name, long-link and pax records have been applied.
struct TarEntry {
    std::string path;
    std::string link_name;
    char type_flag = '0';
    TarHeaderFormat format = TarHeaderFormat::old;
    std::uint32_t mode = 0;
    std::int64_t mtime_seconds = 0;
    std::uint32_t mtime_nanoseconds = 0;
    // Bytes of data the archive holds for the entry.
    std::uint64_t size = 0;
    // Sparse files only: the full length and where the stored data goes.
    bool sparse = false;
    std::uint64_t real_size = 0;
    std::vector<SparseRegion> sparse_regions;
};

// The pax records that describe a sparse file, as recorded.
struct PaxSparseRecords {
    std::optional<std::string> major;
    std::optional<std::string> name;
    std::optional<std::string> real_size;
    std::optional<std::string> map;
};

// The reader's answer for the next entry: an entry, a failure text, or (neither) the end.
struct NextEntry {
    std::optional<TarEntry> entry;
    std::string error;
};

// Reads a tar archive entry by entry from a stream, never holding more than one entry's
// extension records: each entry's data is read through `read_data` or passed over.
class TarReader {
  public:
    explicit TarReader(ByteSource& source) : m_source(source) {}

    NextEntry next_entry();

    // The current entry's data, front to back; no bytes once all of it has been read.
    SourceRead read_data(std::span<char> out);

  private:
    // The pending records that describe the entry to come.
    struct Extensions {
        std::optional<std::string> long_name;
        std::optional<std::string> long_link_name;
        std::optional<std::vector<PaxRecord>> pax;
        bool any() const { return long_name || long_link_name || pax; }
    };

    NextEntry finish(Extensions const& pending);
    std::string read_block(TarBlock& block, bool& stream_ended);
    std::string read_record(std::uint64_t size, std::string& record);
    std::string skip(std::uint64_t count);
    std::string read_sparse_extensions(TarHeader& header);
    NextEntry make_entry(TarHeader header, Extensions const& pending);
    std::string take_gnu_sparse_map(TarHeader& header, TarEntry& entry);
    std::string take_pax_sparse_map(PaxSparseRecords const& records, TarEntry& entry);
    std::string read_sparse_map_from_data(TarEntry& entry);
    std::string checked_sparse_map(TarEntry const& entry) const;

    ByteSource& m_source;
    std::uint64_t m_data_left = 0;
    std::uint64_t m_padding_left = 0;
    bool m_ended = false;
};

} // namespace zy
