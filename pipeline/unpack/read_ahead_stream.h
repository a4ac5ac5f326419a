#pragma once

#include "pipeline/unpack/byte_source.h"
#include "pipeline/unpack/zstd_stream.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zy {

// The decompressed stream, decoded ahead on a thread of its own so that decompression
// overlaps with writing the files. The bytes, the frame ends and the failures reach the
// reader in the same order and at the same places as without it; only a bounded number of
// pieces is decoded ahead.
class ReadAheadStream final : public ByteSource {
  public:
    explicit ReadAheadStream(ZstdStream& stream);
    ~ReadAheadStream() override;
    ReadAheadStream(ReadAheadStream const&) = delete;
    ReadAheadStream& operator=(ReadAheadStream const&) = delete;

    SourceRead read(std::span<char> out) override;

    // Passes over the rest of the current frame, so that its checksum also vouches for the
    // bytes already read. Answers the failure text.
    std::string finish_frame();

  private:
    struct Piece {
        std::vector<char> bytes;
        bool frame_ends_after = false;
        bool stream_ended = false;
        std::string error;
    };

    void decode_ahead();
    Piece decode_piece(std::vector<char> buffer);
    // Hands the used piece back for reuse and waits for the next one.
    void take_next_piece();

    ZstdStream& m_stream;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_ready;
    std::vector<std::vector<char>> m_spare_buffers;
    bool m_stopping = false;
    Piece m_current;
    std::size_t m_position = 0;
    std::thread m_decoder;
};

} // namespace zy
