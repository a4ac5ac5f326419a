/*
 * Decodes a Zstandard file as one byte stream. Raw chunks of the file are read into a buffer and
 * handed to ZSTD_decompressStream. `read` calls `decode_step` repeatedly until some bytes, the end
 * or a failure comes out. Two flags decide between a clean end and a truncated one: whether the
 * file has ended and whether the last decoder call completed a frame.
 */
#include "pipeline/unpack/zstd_stream.h"

#include "platform/os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <zstd_errors.h>

namespace zy {

namespace {

DecodeStep decode_failure(std::string error) {
    DecodeStep step;
    step.error = std::move(error);
    return step;
}

DecodeStep decoded(std::size_t size, bool frame_ended, bool stream_ended) {
    DecodeStep step;
    step.size = size;
    step.frame_ended = frame_ended;
    step.stream_ended = stream_ended;
    return step;
}

} // namespace

std::variant<std::unique_ptr<ZstdStream>, std::string> ZstdStream::open(std::string const& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return platform::os_error_text(errno);
    // If the decoder context cannot be made, the file is closed here because no object exists yet
    // to own it.
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) {
        ::close(file);
        return std::string(ZSTD_getErrorString(ZSTD_error_memory_allocation));
    }
    // The constructor is private, which is why `new` is used here rather than make_unique.
    return std::unique_ptr<ZstdStream>(new ZstdStream(file, context));
}

ZstdStream::ZstdStream(int file, ZSTD_DCtx* context)
    : m_file(file), m_context(context), m_input_buffer(ZSTD_DStreamInSize()) {
    // The input starts empty, so the first decode step reads from the file.
    m_input = {m_input_buffer.data(), 0, 0};
}

ZstdStream::~ZstdStream() {
    ZSTD_freeDCtx(m_context);
    ::close(m_file);
}

std::string ZstdStream::refill_input() {
    ssize_t count;
    do
        count = ::read(m_file, m_input_buffer.data(), m_input_buffer.size());
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return platform::os_error_text(errno);
    m_input = {m_input_buffer.data(), static_cast<size_t>(count), 0};
    // Only a zero count marks the end of the file; a short read just leaves less input.
    m_file_ended = count == 0;
    return {};
}

DecodeStep ZstdStream::decode_step(std::span<char> out) {
    if (m_input.pos == m_input.size && !m_file_ended) {
        if (auto error = refill_input(); !error.empty())
            return decode_failure(error);
    }
    bool const input_used_up = m_input.pos == m_input.size;
    // The stream ends only where the file ends right after a complete frame.
    if (input_used_up && m_file_ended && m_frame_complete)
        return decoded(0, false, true);
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    size_t const hint = ZSTD_decompressStream(m_context, &output, &m_input);
    if (ZSTD_isError(hint))
        return decode_failure(ZSTD_getErrorName(hint));
    // A zero hint means a frame has just been completed and flushed; the context then starts
    // the next frame by itself.
    m_frame_complete = hint == 0;
    bool const stuck = output.pos == 0 && m_input.pos == m_input.size && m_file_ended;
    if (!m_frame_complete && stuck)
        return decode_failure(std::string(incomplete_frame_text));
    return decoded(output.pos, m_frame_complete, false);
}

// A single step can consume input, such as a frame header, without producing any output. So the
// loop answers zero bytes only at the stream's end.
SourceRead ZstdStream::read(std::span<char> out) {
    while (true) {
        DecodeStep step = decode_step(out);
        if (!step.error.empty())
            return {0, step.error};
        if (step.stream_ended || step.size > 0)
            return {step.size, {}};
    }
}

} // namespace zy
