/*
 * Reads a tar archive from a ByteSource one entry at a time. next_entry first skips whatever the
 * caller left of the previous entry. It then reads header blocks and gathers GNU long-name ('L'),
 * long-link ('K') and pax ('x') extension records into Extensions until an ordinary header
 * arrives, which make_entry merges with them. read_data then hands out exactly the entry's data,
 * counted down in m_data_left, and the padding to the next block is passed over on the next call.
 * Sparse maps come from GNU headers or from pax records of format 0.1 or 1.0, and each is gathered
 * and checked against the real size and the stored data before the entry is returned.
 */
#include "pipeline/unpack/tar_reader.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zy {

namespace {

constexpr std::size_t skip_buffer_size = 8 * 1024;

std::uint64_t padding_after(std::uint64_t size) {
    // Rounds up to the next block: a size of 700 needs 324 bytes of padding, and a size of 1024
    // needs none.
    return (tar_block_size - size % tar_block_size) % tar_block_size;
}

std::optional<std::vector<std::uint64_t>> parse_number_list(std::string_view text, char separator) {
    std::vector<std::uint64_t> numbers;
    while (!text.empty()) {
        // Without a separator, the last number runs to the end of the text.
        std::size_t const end = std::min(text.find(separator), text.size());
        auto number = parse_pax_size(text.substr(0, end));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        // Steps past the separator. A trailing one, as in "1,2,", leaves empty text and ends the
        // loop without adding a number.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return numbers;
}

// Applies one pax record to the entry, or keeps it aside when it describes a sparse file;
// false when its value is malformed.
bool apply_pax_record(PaxRecord const& record, TarEntry& entry, PaxSparseRecords& sparse) {
    if (record.key == "path") {
        entry.path = record.value;
    } else if (record.key == "linkpath") {
        entry.link_name = record.value;
    } else if (record.key == "mtime") {
        auto time = parse_pax_time(record.value);
        if (!time)
            return false;
        entry.mtime_seconds = time->seconds;
        entry.mtime_nanoseconds = time->nanoseconds;
    } else if (record.key == "size") {
        auto size = parse_pax_size(record.value);
        if (!size)
            return false;
        entry.size = *size;
    } else if (record.key == "GNU.sparse.major") {
        sparse.major = record.value;
    } else if (record.key == "GNU.sparse.name") {
        sparse.name = record.value;
    } else if (record.key == "GNU.sparse.realsize" || record.key == "GNU.sparse.size") {
        sparse.real_size = record.value;
    } else if (record.key == "GNU.sparse.map") {
        // Unknown keys are accepted and ignored. Records are applied in order, so a later record
        // with the same key overrides an earlier one.
        sparse.map = record.value;
    }
    return true;
}

std::string without_trailing_zeros(std::string text) {
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace

NextEntry TarReader::next_entry() {
    if (m_ended)
        return {};
    // Whatever the caller left of the previous entry's data is passed over.
    if (auto error = skip(m_data_left); !error.empty())
        return {std::nullopt, error};
    // skip works on a copy of the count, so the member is cleared here; otherwise a second call
    // would skip the same amount again.
    m_data_left = 0;
    if (auto error = skip(m_padding_left); !error.empty())
        return {std::nullopt, error};
    m_padding_left = 0;

    Extensions pending;
    while (true) {
        TarBlock block;
        bool stream_ended = false;
        if (auto error = read_block(block, stream_ended); !error.empty())
            return {std::nullopt, error};
        // The archive ends at the first zero block; whatever follows it is never read.
        if (stream_ended || is_zero_block(block))
            return finish(pending);
        // The checksum is checked before any field is trusted, so a damaged block fails here
        // rather than in parsing.
        if (!checksum_matches(block))
            return {std::nullopt, std::string(checksum_mismatch_text)};
        ParsedHeader parsed = parse_header(block);
        if (!parsed.bad_field.empty())
            return {std::nullopt, fmt::format(fmt::runtime(bad_numeric_field_text),
                                              parsed.bad_field, parsed.header.path)};
        TarHeader& header = parsed.header;

        // Old-format headers with these type flags are taken as ordinary entries.
        bool const is_extension =
            header.format != TarHeaderFormat::old &&
            (header.type_flag == 'L' || header.type_flag == 'K' || header.type_flag == 'x');
        if (!is_extension)
            return make_entry(std::move(header), pending);

        // Each kind of extension may appear once before its entry. A repeat is refused rather than
        // letting one silently replace the other.
        bool const twice = (header.type_flag == 'L' && pending.long_name) ||
                           (header.type_flag == 'K' && pending.long_link_name);
        if (twice)
            return {std::nullopt, std::string(two_long_names_text)};
        if (header.type_flag == 'x' && pending.pax)
            return {std::nullopt, std::string(two_pax_extensions_text)};
        std::string record;
        if (auto error = read_record(header.size, record); !error.empty())
            return {std::nullopt, error};
        if (header.type_flag == 'L') {
            // Trailing zero bytes of the record are not part of the name.
            pending.long_name = without_trailing_zeros(std::move(record));
        } else if (header.type_flag == 'K') {
            pending.long_link_name = without_trailing_zeros(std::move(record));
        } else {
            pending.pax = parse_pax_records(record);
            if (!pending.pax)
                return {std::nullopt, std::string(malformed_pax_text)};
        }
    }
}

SourceRead TarReader::read_data(std::span<char> out) {
    // Answers an empty read once the data is used up, which marks the end of the entry for the
    // caller.
    if (m_data_left == 0 || out.empty())
        return {};
    // Never asks for more than the entry's data, so the padding and the next header stay unread.
    std::size_t const wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_data_left));
    SourceRead read = m_source.read(out.first(wanted));
    if (read.failed())
        return read;
    // The source ending inside the data means a truncated archive, not a clean end.
    if (read.ended())
        return {0, std::string(unexpected_end_text)};
    m_data_left -= read.size;
    return read;
}

NextEntry TarReader::finish(Extensions const& pending) {
    m_ended = true;
    // Extensions with no entry after them are refused.
    if (pending.any())
        return {std::nullopt, std::string(orphan_extension_text)};
    return {};
}

std::string TarReader::read_block(TarBlock& block, bool& stream_ended) {
    std::size_t filled = 0;
    while (filled < block.size()) {
        SourceRead read = m_source.read(std::span(block).subspan(filled));
        if (read.failed())
            return read.error;
        if (read.ended())
            break;
        filled += read.size;
    }
    // No bytes at all means a clean end; a partial block is an error.
    stream_ended = filled == 0;
    if (filled != 0 && filled < block.size())
        return std::string(failed_to_read_entire_block_text);
    return {};
}

std::string TarReader::read_record(std::uint64_t size, std::string& record) {
    // The size comes from the header, so it is capped before the buffer is allocated.
    if (size > max_extension_record_size)
        return fmt::format(fmt::runtime(oversized_record_text), size, max_extension_record_size);
    record.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < record.size()) {
        SourceRead read = m_source.read(std::span(record).subspan(filled));
        if (read.failed())
            return read.error;
        if (read.ended())
            return std::string(unexpected_end_text);
        filled += read.size;
    }
    // Extension data is padded to whole blocks like any entry data.
    return skip(padding_after(size));
}

std::string TarReader::skip(std::uint64_t count) {
    std::array<char, skip_buffer_size> buffer;
    while (count > 0) {
        std::size_t const wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
        SourceRead read = m_source.read(std::span(buffer).first(wanted));
        if (read.failed())
            return read.error;
        if (read.ended())
            return std::string(unexpected_end_text);
        count -= read.size;
    }
    return {};
}

std::string TarReader::read_sparse_extensions(TarHeader& header) {
    // Starts from the header's flag; each extension block then carries the flag for the next one.
    bool another_follows = header.sparse_extended;
    while (another_follows) {
        TarBlock block;
        bool stream_ended = false;
        if (auto error = read_block(block, stream_ended); !error.empty())
            return error;
        if (stream_ended)
            return std::string(failed_to_read_entire_block_text);
        auto regions = parse_sparse_extension(block, another_follows);
        if (!regions)
            return fmt::format(fmt::runtime(bad_sparse_map_text), header.path);
        header.sparse_regions.insert(header.sparse_regions.end(), regions->begin(), regions->end());
    }
    return {};
}

NextEntry TarReader::make_entry(TarHeader header, Extensions const& pending) {
    TarEntry entry;
    // Header values are filled first and pax records override them, so a pax path replaces even a
    // long name from an 'L' record.
    entry.path = pending.long_name.value_or(header.path);
    entry.link_name = pending.long_link_name.value_or(header.link_name);
    entry.type_flag = header.type_flag;
    entry.format = header.format;
    entry.mode = header.mode;
    entry.mtime_seconds = header.mtime;
    entry.size = header.size;
    PaxSparseRecords pax_sparse;
    if (pending.pax) {
        for (PaxRecord const& record : *pending.pax) {
            if (!apply_pax_record(record, entry, pax_sparse))
                return {std::nullopt, std::string(malformed_pax_text)};
        }
    }

    // Set before the sparse map is read, because format 1.0 reads the map through read_data, which
    // counts m_data_left down.
    m_data_left = entry.size;
    m_padding_left = padding_after(entry.size);
    std::string error;
    // A GNU sparse header takes precedence over any pax sparse records.
    if (entry.type_flag == 'S' && entry.format == TarHeaderFormat::gnu)
        error = take_gnu_sparse_map(header, entry);
    else if (pax_sparse.major || pax_sparse.map)
        error = take_pax_sparse_map(pax_sparse, entry);
    if (!error.empty())
        return {std::nullopt, error};
    return {std::move(entry), {}};
}

std::string TarReader::take_gnu_sparse_map(TarHeader& header, TarEntry& entry) {
    if (auto error = read_sparse_extensions(header); !error.empty())
        return error;
    entry.sparse = true;
    entry.real_size = header.sparse_real_size;
    entry.sparse_regions = std::move(header.sparse_regions);
    return checked_sparse_map(entry);
}

// GNU tar and bsdtar describe sparse files in pax archives too: format 1.0 keeps the map at
// the front of the data, format 0.1 in a record. Both name the real file in a record.
std::string TarReader::take_pax_sparse_map(PaxSparseRecords const& records, TarEntry& entry) {
    entry.sparse = true;
    if (records.name)
        entry.path = *records.name;
    // A missing real-size record reads as empty text, which parse_pax_size rejects.
    auto const real_size = parse_pax_size(records.real_size.value_or(""));
    if (!real_size)
        return fmt::format(fmt::runtime(bad_sparse_map_text), entry.path);
    entry.real_size = *real_size;
    // Any other major value, including none when a map record is present, is read as a 0.1 map
    // record.
    if (records.major == "1") {
        if (auto error = read_sparse_map_from_data(entry); !error.empty())
            return error;
    } else {
        // A missing map becomes "?", which fails to parse, so a 0.1 entry without a map is
        // refused.
        auto numbers = parse_number_list(records.map.value_or("?"), ',');
        // The numbers come in offset, length pairs: "0,512,4096,100" gives 512 bytes at 0 and 100
        // bytes at 4096.
        if (!numbers || numbers->size() % 2 != 0)
            return fmt::format(fmt::runtime(bad_sparse_map_text), entry.path);
        for (std::size_t i = 0; i < numbers->size(); i += 2)
            entry.sparse_regions.push_back({(*numbers)[i], (*numbers)[i + 1]});
    }
    return checked_sparse_map(entry);
}

std::string TarReader::read_sparse_map_from_data(TarEntry& entry) {
    std::string const bad_map = fmt::format(fmt::runtime(bad_sparse_map_text), entry.path);
    std::string unparsed;
    std::optional<std::uint64_t> region_count;
    std::vector<std::uint64_t> numbers;
    // The map is decimal lines, the region count first, padded to whole blocks.
    while (!region_count || numbers.size() < 2 * *region_count) {
        TarBlock block;
        std::size_t filled = 0;
        while (filled < block.size()) {
            // Reads through read_data so that the map's bytes count against the entry's data.
            SourceRead read = read_data(std::span(block).subspan(filled));
            if (read.failed())
                return read.error;
            if (read.ended())
                return bad_map;
            filled += read.size;
        }
        unparsed.append(block.data(), block.size());
        std::size_t line_end;
        while ((!region_count || numbers.size() < 2 * *region_count) &&
               (line_end = unparsed.find('\n')) != std::string::npos) {
            auto const number = parse_pax_size(std::string_view(unparsed).substr(0, line_end));
            unparsed.erase(0, line_end + 1);
            if (!number)
                return bad_map;
            if (!region_count) {
                // Every region takes at least four bytes of the map.
                if (*number > entry.size / 4)
                    return bad_map;
                region_count = *number;
            } else {
                numbers.push_back(*number);
            }
        }
    }
    for (std::size_t i = 0; i < numbers.size(); i += 2)
        entry.sparse_regions.push_back({numbers[i], numbers[i + 1]});
    // What remains after the map is the stored file data; 1536 stored bytes with a one-block map
    // leave 1024.
    entry.size = m_data_left;
    return {};
}

std::string TarReader::checked_sparse_map(TarEntry const& entry) const {
    std::uint64_t stored = 0;
    for (SparseRegion const& region : entry.sparse_regions) {
        bool const fits =
            region.offset <= entry.real_size && region.length <= entry.real_size - region.offset;
        stored += region.length;
        // stored < region.length catches a running total that wrapped around.
        if (!fits || stored < region.length)
            return fmt::format(fmt::runtime(bad_sparse_map_text), entry.path);
    }
    // The region lengths must add up to exactly the stored data still unread, so the map places
    // every byte that read_data hands out.
    if (stored != m_data_left)
        return fmt::format(fmt::runtime(bad_sparse_map_text), entry.path);
    return {};
}

} // namespace zy
