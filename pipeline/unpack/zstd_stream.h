#pragma once

#include "pipeline/unpack/byte_source.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>
#include <zstd.h>

namespace zy {

// Failure text when the compressed file ends inside a frame.
inline constexpr std::string_view incomplete_frame_text = "incomplete frame";

// What one decoding step gave: some bytes (maybe none), whether a frame ended right after
// them, the end of the stream, or a failure text.
struct DecodeStep {
    std::size_t size = 0;
    bool frame_ended = false;
    bool stream_ended = false;
    std::string error;
};

// The decompressed bytes of a Zstandard file, read as one stream: concatenated frames follow
// each other, and the library's default limits (the window among them) apply.
class ZstdStream final : public ByteSource {
  public:
    // Opens the file and prepares the decoder; answers the failure text when either fails.
    static std::variant<std::unique_ptr<ZstdStream>, std::string> open(std::string const& path);

    ~ZstdStream() override;
    ZstdStream(ZstdStream const&) = delete;
    ZstdStream& operator=(ZstdStream const&) = delete;

    SourceRead read(std::span<char> out) override;

    // One call of the decoder, reading more of the file first when its input is used up.
    DecodeStep decode_step(std::span<char> out);

  private:
    ZstdStream(int file, ZSTD_DCtx* context);

    // Reads the next piece of the compressed file into the input buffer.
    std::string refill_input();

    int m_file;
    ZSTD_DCtx* m_context;
    std::vector<char> m_input_buffer;
    ZSTD_inBuffer m_input{};
    bool m_file_ended = false;
    bool m_frame_complete = false;
};

} // namespace zy
