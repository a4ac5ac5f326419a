#include "pipeline/unpack/zstd_stream.h"

#include "platform/os_error.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <zstd_errors.h>

namespace zy {

namespace {

constexpr std::size_t discard_buffer_size = 8 * 1024;

} // namespace

std::variant<std::unique_ptr<ZstdStream>, std::string> ZstdStream::open(std::string const& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return platform::os_error_text(errno);
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) {
        ::close(file);
        return std::string(ZSTD_getErrorString(ZSTD_error_memory_allocation));
    }
    return std::unique_ptr<ZstdStream>(new ZstdStream(file, context));
}

ZstdStream::ZstdStream(int file, ZSTD_DCtx* context)
    : m_file(file), m_context(context), m_input_buffer(ZSTD_DStreamInSize()) {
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
    m_file_ended = count == 0;
    return {};
}

SourceRead ZstdStream::read(std::span<char> out) {
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (true) {
        bool input_used_up = m_input.pos == m_input.size;
        if (input_used_up && !m_file_ended) {
            if (auto error = refill_input(); !error.empty())
                return {0, error};
            input_used_up = m_input.pos == m_input.size;
        }
        // The stream ends only where the file ends right after a complete frame.
        if (input_used_up && m_file_ended && m_frame_complete)
            return {output.pos, {}};
        size_t const hint = ZSTD_decompressStream(m_context, &output, &m_input);
        if (ZSTD_isError(hint))
            return {0, ZSTD_getErrorName(hint)};
        // A zero hint means a frame has just been completed and flushed; the context then
        // starts the next frame by itself.
        m_frame_complete = hint == 0;
        if (output.pos > 0)
            return {output.pos, {}};
        if (m_input.pos == m_input.size && m_file_ended && !m_frame_complete)
            return {0, std::string(incomplete_frame_text)};
    }
}

std::string ZstdStream::finish_frame() {
    std::array<char, discard_buffer_size> discarded;
    while (!m_frame_complete) {
        if (m_input.pos == m_input.size && !m_file_ended) {
            if (auto error = refill_input(); !error.empty())
                return error;
        }
        ZSTD_outBuffer output{discarded.data(), discarded.size(), 0};
        size_t const hint = ZSTD_decompressStream(m_context, &output, &m_input);
        if (ZSTD_isError(hint))
            return ZSTD_getErrorName(hint);
        m_frame_complete = hint == 0;
        bool const stuck = output.pos == 0 && m_input.pos == m_input.size && m_file_ended;
        if (!m_frame_complete && stuck)
            return std::string(incomplete_frame_text);
    }
    return {};
}

} // namespace zy
