/*
 * Turns text into its scrambled form and back with one per-position XOR. Because applying the same
 * key twice restores the input, from_plain and unscramble are inverses.
 */
#include "core/scrambled_text.h"

namespace zy {

namespace {

std::string apply_key(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ ScrambledText::key_at(i));
    return out;
}

} // namespace

ScrambledText ScrambledText::from_plain(std::string_view plain) {
    return ScrambledText{apply_key(plain)};
}

std::string ScrambledText::unscramble() const {
    return apply_key(m_scrambled);
}

} // namespace zy
