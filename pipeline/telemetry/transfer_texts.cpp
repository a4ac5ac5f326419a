/*
 * Turns download figures into the texts and progress events the page shows: percent of the whole
 * run, megabytes done, rate with time left, and retry notices. piece_progress and retry_notice
 * build whole payloads from the smaller helpers. remaining_time_text falls back to the calculating
 * text whenever no estimate can be made.
 */
#include "pipeline/telemetry/transfer_texts.h"

#include <fmt/format.h>
#include <limits>

namespace zy {

namespace {

constexpr char const* minutes_left_format = "FALTAN {} MIN, {} SEG";
constexpr char const* seconds_left_format = "FALTAN {} SEG";
constexpr char const* speed_format = "{:.1f} MB/S \u2022 {}";
constexpr char const* download_status_format = "DESCARGANDO CLIENTE: {:.1f} MB / {:.1f} MB";
constexpr char const* request_timed_out_notice_format =
    "EL SERVIDOR NO RESPONDE, RECONECTANDO ({}/10)...";
constexpr char const* request_failed_notice_format = "CONEXIÓN INESTABLE, REINTENTANDO ({}/10)...";
constexpr char const* body_failed_notice = "CONEXIÓN INTERRUMPIDA. RECONECTANDO...";

} // namespace

double download_progress(double downloaded_bytes, double total_bytes) {
    if (total_bytes > 0)
        return downloaded_bytes / total_bytes * 100.0 * download_progress_share;
    return 0;
}

std::uint64_t remaining_seconds(double downloaded_bytes, double total_bytes,
                                double speed_bytes_per_sec) {
    double const seconds = (total_bytes - downloaded_bytes) / speed_bytes_per_sec;
    // 2^64: the first double that no longer fits (casting it would be undefined).
    constexpr double beyond_u64 = 18446744073709551616.0;
    // The negated comparison sends NaN, infinity and anything at or above 2^64 to the largest
    // value.
    if (!(seconds < beyond_u64))
        return std::numeric_limits<std::uint64_t>::max();
    // A negative figure, when more was downloaded than the total, clamps to zero.
    if (seconds < 0)
        return 0;
    return static_cast<std::uint64_t>(seconds);
}

std::string remaining_time_text(double downloaded_bytes, double total_bytes,
                                double speed_bytes_per_sec) {
    // Negated comparisons also send a NaN speed or size to the calculating text, along with a zero
    // speed and a finished or unknown size.
    if (!(speed_bytes_per_sec > 0) || !(total_bytes > downloaded_bytes))
        return std::string(calculating_text);
    std::uint64_t const seconds =
        remaining_seconds(downloaded_bytes, total_bytes, speed_bytes_per_sec);
    // Example: 125 seconds give 2 minutes and 5 seconds.
    if (seconds >= 60)
        return fmt::format(minutes_left_format, seconds / 60, seconds % 60);
    return fmt::format(seconds_left_format, seconds);
}

std::string speed_text(double speed_bytes_per_sec, std::string_view remaining_time) {
    // Example: 2621440 bytes per second read as 2.5 MB/S.
    return fmt::format(speed_format, speed_bytes_per_sec / bytes_per_mb, remaining_time);
}

std::string download_status_text(double downloaded_bytes, double total_bytes) {
    return fmt::format(download_status_format, downloaded_bytes / bytes_per_mb,
                       total_bytes / bytes_per_mb);
}

InstallProgressPayload piece_progress(double downloaded_bytes, double total_bytes,
                                      double speed_bytes_per_sec, bool paused) {
    // A paused download shows the paused text in place of a rate and time left.
    return InstallProgressPayload{
        .progress = download_progress(downloaded_bytes, total_bytes),
        .status = download_status_text(downloaded_bytes, total_bytes),
        .speed = paused ? std::string(paused_speed_text)
                        : speed_text(speed_bytes_per_sec,
                                     remaining_time_text(downloaded_bytes, total_bytes,
                                                         speed_bytes_per_sec)),
    };
}

InstallProgressPayload retry_notice(RetryCause cause, std::uint32_t retry_count,
                                    double downloaded_bytes, double total_bytes) {
    std::string status;
    switch (cause) {
    case RetryCause::RequestTimedOut:
        status = fmt::format(request_timed_out_notice_format, retry_count);
        break;
    case RetryCause::RequestFailed:
        status = fmt::format(request_failed_notice_format, retry_count);
        break;
    case RetryCause::BodyFailed:
        status = body_failed_notice;
        break;
    }
    // The speed is left empty while the notice is shown. The body-failure text carries no count.
    return InstallProgressPayload{
        .progress = download_progress(downloaded_bytes, total_bytes),
        .status = std::move(status),
        .speed = {},
    };
}

} // namespace zy
