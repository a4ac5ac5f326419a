#pragma once

#include "core/config.h"
#include "pipeline/download/download_client_archive.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zy::testing {

// Durations of the download shrunk for tests, with enough room on the time limits that a
// loaded machine does not turn a normal answer into a time-out.
Durations test_durations();

// Random bytes standing in for an archive.
std::string archive_bytes(std::size_t size, unsigned seed);

// An event sink that also lets a test act on each `install-progress` event as it is emitted.
class ReactingEventSink final : public EventSink {
  public:
    std::function<void(nlohmann::json const& payload)> on_progress;
    void emit(std::string_view event, std::string payload_json) override;
    RecordingEventSink recorded;
};

// One download phase over a fresh target folder, with the archive source in a folder of its own
// (served by the test's server).
class DownloadHarness {
  public:
    DownloadHarness(std::size_t archive_size = 3 * 1024 * 1024 + 4321, unsigned seed = 1);

    std::filesystem::path const& source_folder() const { return m_source.path(); }
    std::filesystem::path source_archive() const { return m_source / "cliente.tar.zst"; }
    std::string const& source() const { return m_content; }
    std::filesystem::path archive() const { return m_target / "cliente.tar.zst"; }
    std::string archive_content() const { return read_file(archive()); }
    void write_partial_archive(std::size_t size) const;

    // Runs the phase against `url`; `end_process` defaults to the product's.
    std::optional<std::string> download(std::string const& url);
    std::optional<std::string> download(std::string const& url,
                                        std::function<void(int)> const& end_process);

    // The log's messages without their timestamps.
    std::vector<std::string> log_messages() const;
    std::vector<nlohmann::json> progress_events() const;
    std::vector<std::string> statuses() const;

    Durations durations = test_durations();
    InstallControlFlags flags;
    ReactingEventSink events;
    InstallRun run;

  private:
    TempFolder m_source;
    TempFolder m_target;
    std::string m_content;
};

} // namespace zy::testing
