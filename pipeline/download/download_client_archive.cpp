/*
 * Downloads the client archive into a file, resuming from whatever bytes an earlier run left on
 * disk. ArchiveDownload builds the HTTP client, takes the existing file's size as its starting
 * point, asks for the total with a HEAD request and then loops over attempts. Each ranged GET's
 * status decides whether its body continues the file, restarts it, finishes the download or is
 * refused. Bodies are buffered per connection and written in blocks whose size is calibrated once
 * from the measured rate. Progress, pause and abort are checked on every piece.
 */
#include "pipeline/download/download_client_archive.h"

#include "core/install_log.h"
#include "pipeline/download/content_range.h"
#include "pipeline/telemetry/transfer_texts.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace zy {

namespace {

using Clock = std::chrono::steady_clock;

// Log lines.
constexpr char const* build_client_failed_format = "Error al construir cliente HTTP: {}";
constexpr char const* resuming_format = "Reanudando instalación previa. Bytes en disco: {}";
constexpr char const* already_complete_text = "Descarga completada al 100%";
constexpr char const* request_timed_out_text =
    "Timeout estricto al solicitar encabezados al servidor.";
constexpr char const* request_failed_format = "Error HTTP de conexión: {}";
constexpr char const* open_failed_format = "Fallo al abrir archivo temporal: {}";
constexpr char const* calibration_fast_format =
    "Calibración: Modo Fibra Óptica activado ({:.1f} MB/s)";
constexpr char const* calibration_slow_format =
    "Calibración: Modo Inestable activado ({:.1f} MB/s)";
constexpr char const* calibration_standard_format =
    "Calibración: Modo Estándar mantenido ({:.1f} MB/s)";
constexpr char const* block_write_failed_format = "Error escribiendo bloque en SSD/HDD: {}";
constexpr char const* body_failed_format = "Micro-corte o error de Cloudflare: {}";
constexpr char const* aborting_text = "Instalación abortada. Guardando progreso residual...";

// Replies of a failed download.
constexpr char const* server_timeout_reply = "El servidor no responde (Timeout).";
constexpr char const* network_failure_reply_format = "Error crítico de red: {}";
constexpr char const* body_failure_reply_format = "Descarga abortada por red: {}";
constexpr char const* disk_failure_reply_format = "Error crítico de disco: {}";

// The client texts of answers that cannot go into the archive.
constexpr char const* unexpected_status_format = "HTTP {}";
constexpr char const* wrong_start_format = "content-range starts at byte {}, expected {}";

// Counts over the whole download, not per attempt: retry_count is reset only at the start of
// download(), so after ten retries the next failure of any kind ends it.
constexpr std::uint32_t retry_budget = 10;
// Rates in MB per second for the one-time calibration: above 15 selects the fast block size, below
// 2 the slow one, and anything between keeps the connection's default.
constexpr double fast_mode_above_mb_per_sec = 15;
constexpr double slow_mode_below_mb_per_sec = 2;

class ArchiveDownload {
  public:
    ArchiveDownload(InstallRun& run, RunServices const& services)
        : m_run(run), m_services(services), m_durations(services.durations) {}

    // Returns nothing on success or the reply text of the failure. Retry steps just loop to
    // another attempt, so the loop ends only through Complete, Failed or a process end on abort.
    std::optional<std::string> download() {
        auto built = HttpClient::build(m_run.download_url, m_durations.connect_timeout);
        if (auto const* error = std::get_if<std::string>(&built)) {
            log(fmt::format(build_client_failed_format, *error));
            return *error;
        }
        m_run.http_client = std::move(std::get<std::unique_ptr<HttpClient>>(built));
        // The counters start fresh on each run; downloaded_bytes is then taken from the file on
        // disk, so a resumed run asks only for the missing tail.
        m_run.retry_count = 0;
        m_run.total_bytes = 0;
        m_run.downloaded_bytes = 0;
        take_over_partial_archive();
        // A failed or non-2xx HEAD leaves total_bytes at 0, meaning unknown; read_answer may still
        // fill it in from a later answer.
        probe_size();
        m_run.speed_window.open(Clock::now());
        while (true) {
            Step step = attempt();
            if (std::holds_alternative<Complete>(step))
                return std::nullopt;
            if (auto* failed = std::get_if<Failed>(&step))
                return std::move(failed->reply);
        }
    }

  private:
    struct Complete {};
    struct Retry {};
    struct Failed {
        std::string reply;
    };
    using Step = std::variant<Complete, Retry, Failed>;

    // What an answer's headers allow.
    struct UseBody {
        ArchiveFile::Opening opening;
    };
    struct Refused {
        std::string text;
    };
    using AnswerUse = std::variant<UseBody, Complete, Refused>;

    void log(std::string_view message) { InstallLog::append_line(m_run.target_folder, message); }

    // A missing or unreadable file leaves downloaded_bytes at 0, so the download starts at the
    // first byte.
    void take_over_partial_archive() {
        std::error_code error;
        auto const size = std::filesystem::file_size(m_run.archive_path, error);
        if (error)
            return;
        m_run.downloaded_bytes = static_cast<double>(size);
        log(fmt::format(resuming_format, size));
    }

    void probe_size() {
        auto const outcome = m_run.http_client->head(m_durations.size_probe_timeout);
        auto const* answer = std::get_if<HttpAnswer>(&outcome);
        if (answer != nullptr && answer->status >= 200 && answer->status <= 299)
            m_run.total_bytes = answer->content_length.value_or(0);
    }

    Step attempt() {
        // With a known total, a file already that long finishes without a request; with total 0
        // this check never fires.
        if (m_run.total_bytes > 0 && m_run.downloaded_bytes >= m_run.total_bytes) {
            log(already_complete_text);
            return Complete{};
        }
        std::optional<std::uint64_t> range_from;
        // Only a non-empty file asks for a range: 1000 bytes on disk ask from byte 1000.
        if (m_run.downloaded_bytes > 0)
            range_from = static_cast<std::uint64_t>(m_run.downloaded_bytes);
        auto const outcome = m_run.http_client->get(range_from, m_durations.header_timeout);
        if (std::holds_alternative<RequestTimedOut>(outcome))
            return on_request_timed_out();
        if (auto const* failed = std::get_if<RequestFailed>(&outcome))
            return on_request_failed(failed->text);

        // Timed-out and failed requests have returned above, so the outcome here is an answer.
        AnswerUse const use = read_answer(std::get<HttpAnswer>(outcome));
        if (std::holds_alternative<Complete>(use)) {
            m_run.http_client->drop_answer();
            log(already_complete_text);
            return Complete{};
        }
        if (auto const* refused = std::get_if<Refused>(&use)) {
            m_run.http_client->drop_answer();
            return on_request_failed(refused->text);
        }

        // The file is opened only after the headers have passed read_answer, so a refused answer
        // never reaches the truncating DiscardBytes opening.
        auto opened = ArchiveFile::open(m_run.archive_path, std::get<UseBody>(use).opening);
        if (auto const* error = std::get_if<std::string>(&opened)) {
            m_run.http_client->drop_answer();
            log(fmt::format(open_failed_format, *error));
            return Failed{*error};
        }
        // connection_start is taken here, so the calibration delay counts from the accepted
        // answer, not from the request.
        m_run.connection.emplace(std::move(std::get<ArchiveFile>(opened)), Clock::now());
        // A pause requested before the body is read holds the transfer here until it is lifted or
        // an abort ends the process.
        if (m_services.flags.paused.load())
            pause_wait();
        return transfer();
    }

    // Whether the body of this answer is the continuation of the archive file, and what it
    // says about the archive's size.
    AnswerUse read_answer(HttpAnswer const& answer) {
        // A missing header becomes empty text, which both content-range readers turn into nothing.
        std::string const content_range = answer.content_range.value_or("");
        switch (answer.status) {
        case 206: {
            // A 206 without a readable start is accepted as it is. One that starts elsewhere, such
            // as at 0 while 1000 bytes are on disk, is refused and goes to the retry path.
            auto const start = start_from_content_range(content_range);
            if (start && *start != m_run.downloaded_bytes)
                return Refused{fmt::format(wrong_start_format, *start, m_run.downloaded_bytes)};
            if (m_run.total_bytes == 0)
                m_run.total_bytes = total_from_content_range(content_range).value_or(0);
            return UseBody{ArchiveFile::Opening::KeepBytes};
        }
        case 200:
            // A 200 to a request without a range simply starts the file.
            if (m_run.downloaded_bytes > 0) {
                // The server ignored the range: its body starts at the archive's first byte.
                m_run.downloaded_bytes = 0;
                if (answer.content_length)
                    m_run.total_bytes = *answer.content_length;
                return UseBody{ArchiveFile::Opening::DiscardBytes};
            }
            if (m_run.total_bytes == 0)
                m_run.total_bytes = answer.content_length.value_or(0);
            return UseBody{ArchiveFile::Opening::KeepBytes};
        case 416: {
            auto const size = total_from_content_range(content_range);
            if (size && *size == m_run.downloaded_bytes) {
                if (m_run.total_bytes == 0)
                    m_run.total_bytes = *size;
                return Complete{};
            }
            // The file on disk cannot be a prefix of this archive; start again from nothing.
            std::error_code ignored;
            std::filesystem::resize_file(m_run.archive_path, 0, ignored);
            // With downloaded_bytes at 0, the retry sends no range and asks for the whole archive.
            m_run.downloaded_bytes = 0;
            return Refused{fmt::format(unexpected_status_format, answer.status)};
        }
        default:
            return Refused{fmt::format(unexpected_status_format, answer.status)};
        }
    }

    Step on_request_timed_out() {
        log(request_timed_out_text);
        // The check comes before the increment, so the earlier ten failures were retried and a
        // failure at count 10 ends the download.
        if (m_run.retry_count >= retry_budget)
            return Failed{server_timeout_reply};
        return retry_after_wait(RetryCause::RequestTimedOut);
    }

    Step on_request_failed(std::string const& text) {
        log(fmt::format(request_failed_format, text));
        if (m_run.retry_count >= retry_budget)
            return Failed{fmt::format(network_failure_reply_format, text)};
        return retry_after_wait(RetryCause::RequestFailed);
    }

    // Sends a notice with the new count and the current progress, then sleeps for the retry wait;
    // neither pause nor abort is checked during this sleep.
    Step retry_after_wait(RetryCause cause) {
        m_run.retry_count += 1;
        emit_install_progress(
            m_services.events,
            retry_notice(cause, m_run.retry_count, m_run.downloaded_bytes, m_run.total_bytes));
        std::this_thread::sleep_for(m_durations.retry_wait);
        // The file of a connection whose body failed stays open through the wait.
        m_run.connection.reset();
        return Retry{};
    }

    Step transfer() {
        // An abort requested while the headers were awaited ends the process before any body is
        // read.
        abort_if_requested();
        BodyOutcome const body = m_run.http_client->receive_body(
            m_durations.body_stall_timeout,
            [this](std::span<char const> piece) { return handle_piece(piece); });

        // A body that ends normally completes the download; the buffered tail is written and the
        // file closed first.
        if (std::holds_alternative<BodyEnded>(body)) {
            write_remaining_bytes();
            m_run.connection.reset();
            return Complete{};
        }
        if (auto const* failed = std::get_if<BodyFailed>(&body)) {
            log(fmt::format(body_failed_format, failed->text));
            // Bytes received before the failure are flushed and already counted in
            // downloaded_bytes, so the retry asks from right after them.
            write_remaining_bytes();
            if (m_run.retry_count >= retry_budget) {
                m_run.connection.reset();
                return Failed{fmt::format(body_failure_reply_format, failed->text)};
            }
            return retry_after_wait(RetryCause::BodyFailed);
        }
        // Otherwise the body is taken as stopped by handle_piece after a failed block write, and
        // its text in m_disk_error becomes the reply.
        log(fmt::format(block_write_failed_format, m_disk_error));
        m_run.connection.reset();
        return Failed{fmt::format(disk_failure_reply_format, m_disk_error)};
    }

    // Runs for every body piece. It buffers the piece, adds it to progress and speed, and flushes
    // the buffer once it reaches block_size. Then it reports progress and honours pause and abort.
    // If block_size were 65536, pieces of 16384 bytes would be written four at a time.
    PieceVerdict handle_piece(std::span<char const> piece) {
        DownloadConnection& connection = *m_run.connection;
        connection.write_buffer.insert(connection.write_buffer.end(), piece.begin(), piece.end());
        auto const size = static_cast<double>(piece.size());
        // Counts bytes as received, before they reach the disk; a stop on a failed write leaves
        // them counted.
        m_run.downloaded_bytes += size;
        m_run.speed_window.add(size);

        calibrate_once(connection);
        // The whole buffer is written at once, so a block can exceed block_size by up to one
        // piece.
        if (connection.write_buffer.size() >= connection.block_size) {
            if (auto error = connection.archive_file.write_all(connection.write_buffer)) {
                m_disk_error = std::move(*error);
                return PieceVerdict::Stop;
            }
            connection.write_buffer.clear();
        }

        // The speed is updated only when its window is due, so the reported speed can lag by up to
        // one window.
        m_run.speed_window.close_if_due(Clock::now(), m_durations.speed_window);
        emit_install_progress(m_services.events,
                              piece_progress(m_run.downloaded_bytes, m_run.total_bytes,
                                             m_run.speed_window.speed_bytes_per_sec,
                                             m_services.flags.paused.load()));
        if (m_services.flags.paused.load())
            pause_wait();
        abort_if_requested();
        return PieceVerdict::Continue;
    }

    void calibrate_once(DownloadConnection& connection) {
        if (connection.calibrated)
            return;
        // Until the calibration delay has passed since connection_start, each piece returns here;
        // a connection that ends sooner keeps its default block size.
        auto const elapsed = Clock::now() - connection.connection_start;
        if (elapsed < m_durations.calibration_delay)
            return;
        // Counts every byte present, also those of earlier connections and runs.
        double const rate =
            m_run.downloaded_bytes / std::chrono::duration<double>(elapsed).count() / bytes_per_mb;
        // 600 MB present after 30 seconds gives 20 MB/s, above 15, so the fast block size is
        // chosen.
        if (rate > fast_mode_above_mb_per_sec) {
            connection.block_size = fast_block_size;
            log(fmt::format(calibration_fast_format, rate));
        } else if (rate < slow_mode_below_mb_per_sec) {
            connection.block_size = slow_block_size;
            log(fmt::format(calibration_slow_format, rate));
        } else {
            log(fmt::format(calibration_standard_format, rate));
        }
        connection.calibrated = true;
    }

    void pause_wait() {
        // Each turn checks for an abort, sleeps one poll interval and restarts the speed window
        // with the current time.
        while (m_services.flags.paused.load()) {
            abort_if_requested();
            std::this_thread::sleep_for(m_durations.download_pause_poll);
            m_run.speed_window.restart_after_pause(Clock::now());
        }
    }

    void abort_if_requested() {
        if (!m_services.flags.abort_requested.load())
            return;
        log(aborting_text);
        // The partial archive stays on purpose: the next run resumes from its size.
        write_remaining_bytes();
        m_run.connection.reset();
        m_services.end_process(0);
        // The product's end never returns; nothing may go on after an abort if one does.
        std::abort();
    }

    // The last write of a connection; its failure costs only bytes that a later run fetches
    // again.
    void write_remaining_bytes() {
        // Does nothing without an open connection, so abort_if_requested can call it before any
        // file is opened.
        if (!m_run.connection)
            return;
        DownloadConnection& connection = *m_run.connection;
        if (!connection.write_buffer.empty())
            connection.archive_file.write_all(connection.write_buffer);
        connection.write_buffer.clear();
    }

    InstallRun& m_run;
    RunServices const& m_services;
    Durations const& m_durations;
    // Set by handle_piece just before it stops a body, and read by transfer to build the disk
    // failure reply.
    std::string m_disk_error;
};

} // namespace

// Whatever step ended the download, run keeps downloaded_bytes, total_bytes and retry_count for
// the caller.
std::optional<std::string> download_client_archive(InstallRun& run, RunServices const& services) {
    auto outcome = ArchiveDownload(run, services).download();
    // Nothing of the download outlives it: the file is closed, the buffer and client released.
    run.connection.reset();
    run.http_client.reset();
    return outcome;
}

} // namespace zy
