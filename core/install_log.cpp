/*
 * Appends timestamped lines to the installation log in the target folder. Each line opens the file
 * for appending, writes once and closes it, and the line is dropped without a word if the file
 * cannot be opened.
 */
#include "core/install_log.h"

#include "core/path_text.h"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <string>

namespace zy::InstallLog {

namespace {

long long unix_seconds_now() {
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before the epoch gives a stamp of 0 rather than a negative number.
    return seconds < 0 ? 0 : seconds;
}

} // namespace

void append_line(std::string_view target_folder, std::string_view message) {
    std::string const path = join_path(target_folder, install_log_file_name);
    // Opened and closed per line so that no handle outlives the message.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
        return;
    // Example: at 42 seconds past the epoch, the message "done" becomes "[42] done" plus a
    // newline.
    std::string const line = fmt::format("[{}] {}\n", unix_seconds_now(), message);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

} // namespace zy::InstallLog
