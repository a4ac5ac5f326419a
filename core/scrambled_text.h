#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zy {

// A text kept scrambled in the binary so that it does not stand there in the clear (the
// download address). This hides it from a casual look at the file; it is not encryption.
class ScrambledText {
  public:
    ScrambledText() = default;
    explicit ScrambledText(std::string scrambled) : m_scrambled(std::move(scrambled)) {}

    static ScrambledText from_plain(std::string_view plain);

    std::string unscramble() const;
    std::string const& scrambled_bytes() const { return m_scrambled; }

    static constexpr std::uint8_t key_at(std::size_t index) {
        return static_cast<std::uint8_t>(0x5Au ^ ((index * 167u + 13u) & 0xFFu));
    }

  private:
    std::string m_scrambled;
};

// Scrambles a literal while compiling, so that only the scrambled bytes reach the binary.
template <std::size_t N> struct CompileTimeScrambled {
    std::array<char, N - 1> bytes{};
    consteval CompileTimeScrambled(char const (&plain)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            bytes[i] =
                static_cast<char>(static_cast<std::uint8_t>(plain[i]) ^ ScrambledText::key_at(i));
    }
    ScrambledText text() const { return ScrambledText{std::string(bytes.data(), bytes.size())}; }
};

} // namespace zy
