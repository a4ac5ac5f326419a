#pragma once

#include "pipeline/download/download_connection.h"
#include "pipeline/download/http_client.h"
#include "pipeline/telemetry/speed_window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zy {

// The state of one installation run, owned by the run from the call to the reply.
struct InstallRun {
    std::string target_folder;
    std::string archive_path;
    std::string download_url;
    std::unique_ptr<HttpClient> http_client;
    // The one retry budget of the run: every kind of network failure draws on it.
    std::uint32_t retry_count = 0;
    double total_bytes = 0; // 0: unknown
    double downloaded_bytes = 0;
    SpeedWindow speed_window;
    std::optional<DownloadConnection> connection;
};

} // namespace zy
