/*
 * Runs the download phase for tests. The harness writes seeded random bytes as the archive in a
 * source folder for a test server to serve, and points an InstallRun at a fresh target folder. It
 * then calls download_client_archive with its own sink, flags and test durations. Afterwards tests
 * read back the target's archive, the log lines with their prefixes cut, and the recorded
 * install-progress payloads.
 */
#include "tests/pipeline/download_harness.h"

#include "core/path_text.h"
#include "platform/process.h"

#include <random>
#include <sstream>

namespace zy::testing {

Durations test_durations() {
    // Starts from the defaults scaled down, then sets the three time limits to fixed values so
    // they are not shrunk with the rest.
    Durations durations = Durations{}.scaled(0.02);
    durations.connect_timeout = Milliseconds{2000};
    durations.header_timeout = Milliseconds{500};
    durations.body_stall_timeout = Milliseconds{500};
    return durations;
}

std::string archive_bytes(std::size_t size, unsigned seed) {
    // The engine is seeded, so the same size and seed always give the same bytes; each byte keeps
    // only the low byte of one 64-bit draw.
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

void ReactingEventSink::emit(std::string_view event, std::string payload_json) {
    // The callback runs before the event is recorded, so it sees only earlier events; the payload
    // is parsed only when a callback is set.
    if (event == install_progress_event && on_progress)
        on_progress(nlohmann::json::parse(payload_json));
    recorded.emit(event, std::move(payload_json));
}

DownloadHarness::DownloadHarness(std::size_t archive_size, unsigned seed)
    : m_content(archive_bytes(archive_size, seed)) {
    // The archive is written to the source folder. archive_path uses the same file name inside the
    // target folder, so archive() reads what the phase wrote.
    write_file(source_archive(), m_content);
    run.target_folder = m_target.str();
    run.archive_path = join_path(run.target_folder, "cliente.tar.zst");
}

void DownloadHarness::write_partial_archive(std::size_t size) const {
    // substr clamps, so a size past the content writes the whole archive, and 0 writes an empty
    // file.
    write_file(archive(), std::string_view(m_content).substr(0, size));
}

std::optional<std::string> DownloadHarness::download(std::string const& url) {
    return download(url, platform::end_process);
}

std::optional<std::string> DownloadHarness::download(std::string const& url,
                                                     std::function<void(int)> const& end_process) {
    run.download_url = url;
    RunServices const services{events, flags, durations, end_process};
    // run keeps its counters between calls, so a second download on the same harness continues
    // from the first run's state; the url is reset each time.
    return download_client_archive(run, services);
}

std::vector<std::string> DownloadHarness::log_messages() const {
    std::vector<std::string> messages;
    std::istringstream log(read_file(m_target / "zy_installer_log.txt"));
    for (std::string line; std::getline(log, line);)
        messages.push_back(line.substr(line.find("] ") + 2));
    return messages;
}

std::vector<nlohmann::json> DownloadHarness::progress_events() const {
    std::vector<nlohmann::json> payloads;
    for (auto const& event : events.recorded.events_named(install_progress_event))
        payloads.push_back(event.payload());
    return payloads;
}

std::vector<std::string> DownloadHarness::statuses() const {
    std::vector<std::string> found;
    for (auto const& payload : progress_events())
        found.push_back(payload["status"].get<std::string>());
    return found;
}

} // namespace zy::testing
