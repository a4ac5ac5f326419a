/*
 * Carries one installation from start to reply. It creates the target folder, downloads the
 * archive, unpacks it on a worker thread, deletes the archive and integrates with Windows, logging
 * and emitting progress events along the way. `start_installation` lets only one run proceed at a
 * time, through a process-wide flag held by an `ActiveRun` guard for the whole call. Each failure
 * returns a RunReply with false and its text. An unpacking abort ends the process instead of
 * returning.
 */
#include "pipeline/run/start_installation.h"

#include "core/install_log.h"
#include "core/install_progress_payload.h"
#include "core/path_text.h"
#include "pipeline/download/download_client_archive.h"
#include "pipeline/integration/integrate_with_windows.h"
#include "pipeline/run/install_run.h"
#include "pipeline/unpack/unpack_client_archive.h"
#include "platform/os_error.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <future>

namespace zy {

namespace {

constexpr char const* archive_file_name = "cliente.tar.zst";
constexpr char const* completed_reply = "Completado";
constexpr char const* folder_creation_failed_format = "Error de creación de directorio: {}";
constexpr char const* worker_failed_text = "the unpacking worker failed";

// Log lines.
constexpr char const* run_started_text = "INICIANDO INSTALADOR - ZY VALTORIA";
constexpr char const* target_path_format = "Ruta objetivo: {}";
constexpr char const* unpacking_started_text = "Iniciando fase de descompresión ZStandard.";
constexpr char const* unpacking_done_text =
    "Descompresión completada. Archivo .zst eliminado temporalmente.";
constexpr char const* unpacking_aborted_text = "Extracción abortada por el usuario.";
constexpr char const* unpacking_failed_format = "Error fatal en descompresión: {}";
constexpr char const* run_done_text = "INSTALACIÓN COMPLETADA CON ÉXITO.";

// The fixed events of the phases after the download.
InstallProgressPayload const unpacking_started_event{
    72, "DESCOMPRIMIENDO CLIENTE... POR FAVOR ESPERE", "INICIANDO MOTOR ZSTANDARD EXTREMO"};
InstallProgressPayload const integration_started_event{99, "INTEGRANDO CLIENTE CON WINDOWS...", ""};
InstallProgressPayload const run_done_event{100, "¡FORJA COMPLETADA CON ÉXITO!", ""};

// Two runs would write the same archive file; the second is turned away.
std::atomic<bool> run_active{false};

class ActiveRun {
  public:
    // `exchange` answers the previous value, so only the caller that found false acquires the
    // flag. A second concurrent call sees true, and its destructor leaves the flag alone.
    ActiveRun() : m_acquired(!run_active.exchange(true)) {}
    ~ActiveRun() {
        if (m_acquired)
            run_active.store(false);
    }
    ActiveRun(ActiveRun const&) = delete;
    ActiveRun& operator=(ActiveRun const&) = delete;
    bool acquired() const { return m_acquired; }

  private:
    bool m_acquired;
};

RunReply failed(std::string text) {
    return RunReply{false, std::move(text)};
}

// Runs the unpacking on a worker thread of its own and waits for it. A failure of the worker
// itself (an exception) becomes the outcome's text, as the run's reply.
struct UnpackOutcome {
    std::optional<std::string> failure;
    bool worker_failed = false;
};

UnpackOutcome unpack_on_worker(InstallRun const& run, RunServices const& services) {
    // `run` and `services` are captured by reference, which holds because `get` waits for the
    // worker before this function returns.
    auto outcome = std::async(std::launch::async, [&run, &services] {
        return unpack_client_archive(services.events, services.flags,
                                     services.durations.unpack_pause_poll, run.archive_path,
                                     run.target_folder);
    });
    try {
        // `get` rethrows whatever the worker threw.
        return UnpackOutcome{outcome.get(), false};
    } catch (std::exception const& error) {
        // `worker_failed` marks the text as coming from an exception, so the caller does not
        // compare it with unpacking's own failure texts.
        return UnpackOutcome{error.what(), true};
    } catch (...) {
        return UnpackOutcome{worker_failed_text, true};
    }
}

RunReply run_installation(std::string const& target_path, ScrambledText const& download_url,
                          RunServices const& services) {
    // Clearing first keeps flags set during an earlier run from acting on this one.
    services.flags.clear();

    InstallRun run;
    run.target_folder = target_path;
    run.archive_path = join_path(run.target_folder, archive_file_name);

    std::error_code creation_error;
    // With the error_code overload nothing throws, and a folder that already exists is not an
    // error.
    std::filesystem::create_directories(run.target_folder, creation_error);
    if (creation_error)
        return failed(fmt::format(folder_creation_failed_format,
                                  platform::os_error_text(creation_error.value())));

    // The log file lives in the target folder, so logging can only start once the folder exists.
    auto log = [&run](std::string_view message) {
        InstallLog::append_line(run.target_folder, message);
    };
    log(run_started_text);
    log(fmt::format(target_path_format, target_path));

    run.download_url = download_url.unscramble();
    if (auto failure = download_client_archive(run, services))
        return failed(std::move(*failure));

    log(unpacking_started_text);
    emit_install_progress(services.events, unpacking_started_event);
    UnpackOutcome const unpacked = unpack_on_worker(run, services);
    if (unpacked.worker_failed)
        return failed(*unpacked.failure);
    // An abort is recognised only by exact equality with the shared abort text.
    if (unpacked.failure == unpack_aborted_text) {
        log(unpacking_aborted_text);
        services.end_process(0);
        // The product's end never returns; nothing may go on after an abort if one does.
        std::abort();
    }
    if (unpacked.failure) {
        log(fmt::format(unpacking_failed_format, *unpacked.failure));
        return failed(*unpacked.failure);
    }
    std::error_code ignored;
    // A leftover archive does not fail the run; the reply is still a success.
    std::filesystem::remove(run.archive_path, ignored);
    log(unpacking_done_text);

    emit_install_progress(services.events, integration_started_event);
    // Returns nothing and cannot fail the run.
    integrate_with_windows(run.target_folder);
    log(run_done_text);
    emit_install_progress(services.events, run_done_event);
    return RunReply{true, completed_reply};
}

} // namespace

RunReply start_installation(std::string const& target_path, ScrambledText const& download_url,
                            RunServices const& services) {
    // The guard lives until the return, so the flag is released on every exit, an exception
    // included.
    ActiveRun const active;
    if (!active.acquired())
        return failed(run_already_active_text);
    return run_installation(target_path, download_url, services);
}

} // namespace zy
