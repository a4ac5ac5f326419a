/*
 * Wraps a ZstdStream so that a worker thread decodes it into pieces of up to piece_size bytes
 * while the reader consumes earlier ones. The decoder pushes finished pieces onto m_ready under
 * m_mutex and pauses while pieces_ahead of them wait. The reader moves them one at a time into
 * m_current and hands the used buffers back through m_spare_buffers, and one condition variable
 * signals in both directions. A piece ends early at a frame end, the stream end or an error, so
 * read and finish_frame meet these at their exact places.
 */
#include "pipeline/unpack/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

namespace zy {

namespace {

// Small enough to stay far below the memory the decoder's window takes, large enough that
// the two threads rarely wait for each other.
constexpr std::size_t piece_size = 256 * 1024;
constexpr std::size_t pieces_ahead = 4;

} // namespace

ReadAheadStream::ReadAheadStream(ZstdStream& stream)
    : m_stream(stream), m_decoder([this] { decode_ahead(); }) {}

ReadAheadStream::~ReadAheadStream() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Setting m_stopping wakes a decoder that is waiting for room. A decoder in the middle of a
    // piece finishes that piece before it checks the flag, and one that has already returned after
    // the last piece joins at once.
    m_decoder.join();
}

SourceRead ReadAheadStream::read(std::span<char> out) {
    // This is a loop because a piece taken from the queue may hold no bytes, for example one that
    // only carries an error or the end.
    while (m_position == m_current.bytes.size()) {
        // Errors and the end are reported only after the piece's bytes are used up, in the order
        // in which decoding met them.
        if (!m_current.error.empty())
            return {0, m_current.error};
        if (m_current.stream_ended)
            return {};
        take_next_piece();
    }
    std::size_t const size = std::min(out.size(), m_current.bytes.size() - m_position);
    std::memcpy(out.data(), m_current.bytes.data() + m_position, size);
    m_position += size;
    return {size, {}};
}

std::string ReadAheadStream::finish_frame() {
    while (true) {
        // Drops the rest of the current piece. Pieces stop at a frame end, so a piece with
        // frame_ends_after means the whole frame has been decoded.
        m_position = m_current.bytes.size();
        if (m_current.frame_ends_after || m_current.stream_ended)
            return {};
        if (!m_current.error.empty())
            return m_current.error;
        take_next_piece();
    }
}

void ReadAheadStream::take_next_piece() {
    std::unique_lock lock(m_mutex);
    // A moved-from or default piece has no capacity; only real buffers are kept for reuse.
    if (m_current.bytes.capacity() > 0)
        m_spare_buffers.push_back(std::move(m_current.bytes));
    m_changed.notify_all();
    // The notify wakes a decoder waiting for room in m_ready. The wait ends only once a piece is
    // queued, and the decoder always queues an end or error piece before it stops.
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    m_position = 0;
}

void ReadAheadStream::decode_ahead() {
    while (true) {
        std::vector<char> buffer;
        {
            std::unique_lock lock(m_mutex);
            // Decoding waits while pieces_ahead pieces are queued, which bounds the decoded bytes
            // held at a time to a few pieces.
            m_changed.wait(lock, [this] { return m_stopping || m_ready.size() < pieces_ahead; });
            if (m_stopping)
                return;
            if (!m_spare_buffers.empty()) {
                buffer = std::move(m_spare_buffers.back());
                m_spare_buffers.pop_back();
            }
        }
        // Decoding runs outside the lock, so the reader can take queued pieces meanwhile; only
        // this thread touches m_stream.
        Piece piece = decode_piece(std::move(buffer));
        bool const last = piece.stream_ended || !piece.error.empty();
        {
            std::lock_guard lock(m_mutex);
            m_ready.push_back(std::move(piece));
        }
        m_changed.notify_all();
        // After an end or error piece nothing more is decoded; the thread returns, and the
        // destructor's join needs no wake-up.
        if (last)
            return;
    }
}

// Fills one piece, stopping early at a frame's end so that the reader can tell where it is.
ReadAheadStream::Piece ReadAheadStream::decode_piece(std::vector<char> buffer) {
    Piece piece;
    piece.bytes = std::move(buffer);
    // A reused buffer keeps its capacity, so growing it back to piece_size normally allocates
    // nothing.
    piece.bytes.resize(piece_size);
    std::size_t filled = 0;
    while (filled < piece.bytes.size()) {
        DecodeStep step = m_stream.decode_step(std::span(piece.bytes).subspan(filled));
        filled += step.size;
        piece.error = std::move(step.error);
        piece.stream_ended = step.stream_ended;
        piece.frame_ends_after = step.frame_ended;
        if (!piece.error.empty() || piece.stream_ended || piece.frame_ends_after)
            break;
    }
    // Trims the buffer to the bytes actually decoded; an early stop leaves a shorter piece.
    piece.bytes.resize(filled);
    return piece;
}

} // namespace zy
