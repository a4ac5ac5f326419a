#pragma once

#include "core/install_progress_payload.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zy {

inline constexpr std::string_view paused_speed_text = "PAUSADO";
inline constexpr std::string_view calculating_text = "CALCULANDO...";
inline constexpr double bytes_per_mb = 1048576.0;
// The download covers this share of the progress bar; unpacking and integration the rest.
inline constexpr double download_progress_share = 0.7;

enum class RetryCause { RequestTimedOut, RequestFailed, BodyFailed };

// Percent of the whole run: the download maps onto 0 to 70, 0 while the size is unknown.
double download_progress(double downloaded_bytes, double total_bytes);

// Whole seconds left at `speed_bytes_per_sec`; the largest value when the figure does not fit.
std::uint64_t remaining_seconds(double downloaded_bytes, double total_bytes,
                                double speed_bytes_per_sec);
std::string remaining_time_text(double downloaded_bytes, double total_bytes,
                                double speed_bytes_per_sec);
std::string speed_text(double speed_bytes_per_sec, std::string_view remaining_time);
std::string download_status_text(double downloaded_bytes, double total_bytes);

// The event of one piece of the download.
InstallProgressPayload piece_progress(double downloaded_bytes, double total_bytes,
                                      double speed_bytes_per_sec, bool paused);
// The notice before a retry wait; `retry_count` is the count after the increment.
InstallProgressPayload retry_notice(RetryCause cause, std::uint32_t retry_count,
                                    double downloaded_bytes, double total_bytes);

} // namespace zy
