/*
 * Converts between bytes and UTF-32 code points for reading tool output, and tests and trims
 * White_Space. The decoder reads the bytes once. For each lead byte, lead_byte gives the sequence
 * length and the allowed range of the second byte, and each step emits one code point or one
 * U+FFFD. The UTF-16LE encoder writes two bytes per unit, low byte first.
 */
#include "host/unicode_text.h"

#include <array>

namespace zy {

namespace {

// The defaults give the general continuation range 80 to BF; only a sequence's second byte is held
// to the narrower range from LeadByte.
bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The well-formed sequences of the Unicode standard (table 3-7): how many bytes follow a lead
// byte, and the narrower range the first of them must lie in (no overlong forms, no
// surrogates, nothing above U+10FFFF).
struct LeadByte {
    int following;
    unsigned char second_low;
    unsigned char second_high;
};

// Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, get following = -1 and
// become one U+FFFD each. E0 must be followed by A0 to BF, which excludes overlong three-byte
// forms; ED by 80 to 9F, which excludes surrogates.
LeadByte lead_byte(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF)
        return {1, 0x80, 0xBF};
    if (byte == 0xE0)
        return {2, 0xA0, 0xBF};
    if (byte == 0xED)
        return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {2, 0x80, 0xBF};
    if (byte == 0xF0)
        return {3, 0x90, 0xBF};
    if (byte == 0xF4)
        return {3, 0x80, 0x8F};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {3, 0x80, 0xBF};
    return {-1, 0, 0};
}

} // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto const first = static_cast<unsigned char>(bytes[at]);
        if (first < 0x80) {
            text.push_back(first);
            ++at;
            continue;
        }
        LeadByte const lead = lead_byte(first);
        if (lead.following < 0) {
            text.push_back(replacement_character);
            ++at;
            continue;
        }
        // Keeps the lead byte's payload bits: 0x3F >> 1 = 0x1F keeps five for a two-byte lead,
        // 0x0F four for three bytes, 0x07 three for four bytes.
        char32_t value = first & (0x3F >> lead.following);
        std::size_t taken = 1;
        for (int i = 0; i < lead.following; ++i, ++taken) {
            // Input that ends mid-sequence stops here with taken short, so the partial sequence
            // becomes one U+FFFD.
            if (at + taken >= bytes.size())
                break;
            auto const next = static_cast<unsigned char>(bytes[at + taken]);
            bool const fits = i == 0 ? is_continuation(next, lead.second_low, lead.second_high)
                                     : is_continuation(next);
            if (!fits)
                break;
            value = (value << 6) | (next & 0x3F);
        }
        // A broken sequence is replaced as a whole up to the byte that broke it, which is then
        // read again as the start of whatever follows.
        bool const complete = taken == static_cast<std::size_t>(lead.following) + 1;
        // For E2 82 41: E2 wants two more bytes, 82 fits and 41 does not. taken is 2, so E2 82
        // yields one U+FFFD and 41 is read next as 'A'.
        text.push_back(complete ? value : replacement_character);
        at += taken;
    }
    return text;
}

std::string encode_utf16le(std::u32string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    auto put_unit = [&bytes](char32_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (char32_t c : text) {
        // Code points below 0x10000 take one unit. U+1F600 gives offset 0xF600, high unit D800 |
        // 0x3D = D83D and low unit DC00 | 0x200 = DE00.
        if (c < 0x10000) {
            put_unit(c);
        } else {
            char32_t const offset = c - 0x10000;
            put_unit(0xD800 | (offset >> 10));
            put_unit(0xDC00 | (offset & 0x3FF));
        }
    }
    return bytes;
}

bool is_unicode_white_space(char32_t c) {
    static constexpr std::array singles{U'\u0020', U'\u0085', U'\u00A0', U'\u1680', U'\u2028',
                                        U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
    // The two ranges cover tab through carriage return and U+2000 to U+200A; the other White_Space
    // characters are compared one by one.
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A))
        return true;
    for (char32_t single : singles)
        if (c == single)
            return true;
    return false;
}

std::u32string_view trim_white_space(std::u32string_view text) {
    while (!text.empty() && is_unicode_white_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_unicode_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace zy
