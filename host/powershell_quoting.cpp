/*
 * Escapes text for a single-quoted PowerShell literal in a single pass over the bytes. It doubles
 * the ASCII apostrophe and each three-byte UTF-8 typographic quote, and copies every other byte
 * unchanged.
 */
#include "host/powershell_quoting.h"

namespace zy {

namespace {

// U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8.
constexpr std::size_t typographic_quote_length = 3;

bool is_typographic_quote_at(std::string_view text, std::size_t at) {
    // The caller keeps at below the size, so the subtraction cannot wrap; fewer than three bytes
    // left means no quote can start here.
    if (text.size() - at < typographic_quote_length)
        return false;
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    return byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0x98 && byte(2) <= 0x9B;
}

} // namespace

std::string double_single_quotes(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\'') {
            escaped += "''";
            ++at;
        } else if (is_typographic_quote_at(text, at)) {
            auto const quote = text.substr(at, typographic_quote_length);
            escaped += quote;
            escaped += quote;
            at += typographic_quote_length;
        } else {
            escaped += text[at];
            ++at;
        }
    }
    return escaped;
}

} // namespace zy
