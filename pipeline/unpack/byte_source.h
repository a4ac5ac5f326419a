#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace zy {

// What one read from a byte stream gave: some bytes, the end of the stream (no bytes), or a
// failure text.
struct SourceRead {
    std::size_t size = 0;
    std::string error;

    bool failed() const { return !error.empty(); }
    bool ended() const { return !failed() && size == 0; }
};

// A stream of bytes read front to back, such as the decompressed archive.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // Fills the front of `out` with at least one byte unless the stream has ended or failed.
    virtual SourceRead read(std::span<char> out) = 0;
};

} // namespace zy
