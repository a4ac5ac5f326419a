/*
 * Serves the page's files from a built-in table of Brotli-compressed entries. `find`
 * binary-searches by exact path, decompresses on every lookup and pairs the bytes with a content
 * type chosen by suffix. A missing path and a failed decompression both give no file.
 */
#include "app/page_asset_table.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <utility>

namespace zy {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> content_types{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/x-wav"},
}};
constexpr std::string_view unknown_content_type = "application/octet-stream";

// The buffer is sized to the recorded size. A stream that fails, or that decodes to a different
// length, is rejected.
std::optional<std::string> decode(PackedPageFile const& file) {
    std::string bytes(file.size, '\0');
    std::size_t decoded_size = bytes.size();
    auto const result = BrotliDecoderDecompress(
        file.stored.size(), reinterpret_cast<std::uint8_t const*>(file.stored.data()),
        &decoded_size, reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size)
        return std::nullopt;
    return bytes;
}

} // namespace

// The first matching suffix wins. For example, `app.json` ends with none of them and gets the
// octet-stream type.
std::string_view content_type_for(std::string_view path) {
    for (auto const& [extension, type] : content_types)
        if (path.ends_with(extension))
            return type;
    return unknown_content_type;
}

PageAssetTable PageAssetTable::built_in() {
    return PageAssetTable(packed_page_files());
}

// `lower_bound` requires the packed files to be sorted by path; the exact-match check then rejects
// a neighbour.
std::optional<PageFile> PageAssetTable::find(std::string_view path) const {
    auto const found = std::lower_bound(
        m_files.begin(), m_files.end(), path,
        [](PackedPageFile const& file, std::string_view key) { return file.path < key; });
    if (found == m_files.end() || found->path != path)
        return std::nullopt;
    auto bytes = decode(*found);
    if (!bytes)
        return std::nullopt;
    return PageFile{std::string(content_type_for(path)), std::move(*bytes)};
}

} // namespace zy
