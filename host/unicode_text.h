#pragma once

#include <string>
#include <string_view>

namespace zy {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Decodes bytes as UTF-8; every ill-formed sequence becomes one U+FFFD (the maximal subpart
// of a broken sequence is replaced, as the Unicode standard recommends), nothing is lost.
std::u32string decode_utf8_lossy(std::string_view bytes);

// UTF-16 little-endian code units as bytes, characters outside the basic plane as pairs.
std::string encode_utf16le(std::u32string_view text);

// Whether `c` has the Unicode property White_Space.
bool is_unicode_white_space(char32_t c);

// `text` without White_Space characters at either end.
std::u32string_view trim_white_space(std::u32string_view text);

} // namespace zy
