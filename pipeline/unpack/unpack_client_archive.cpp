/*
 * Decompresses a Zstandard file, reads the tar archive inside it entry by entry, and writes each
 * entry below a root folder opened once as a confined folder. The ZstdStream is wrapped in a
 * ReadAheadStream, which the TarReader reads from. The extraction code writes through the confined
 * folder and consumes each entry's data from that same reader. Between entries the loop honours
 * abort and pause, rejects paths that are not UTF-8 and reports progress. A clean archive end
 * still has to pass the frame check before success is answered.
 */
#include "pipeline/unpack/unpack_client_archive.h"

#include "core/install_progress_payload.h"
#include "core/path_text.h"
#include "pipeline/unpack/confined_folder.h"
#include "pipeline/unpack/entry_extraction.h"
#include "pipeline/unpack/entry_path.h"
#include "pipeline/unpack/read_ahead_stream.h"
#include "pipeline/unpack/tar_reader.h"
#include "pipeline/unpack/zstd_stream.h"
#include "platform/os_error.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <thread>

namespace zy {

namespace {

inline constexpr std::string_view unpacking_status_text =
    "DESCOMPRIMIENDO CLIENTE... POR FAVOR ESPERE";
inline constexpr std::string_view unpacking_speed_text =
    "DESCOMPRESIÓN ZSTANDARD ACTIVADA (MÁXIMA VELOCIDAD)";
inline constexpr std::string_view non_unicode_path_text =
    "only Unicode paths are supported on Windows: {}";

constexpr std::uint32_t entries_per_report = 50;
constexpr double progress_at_start = 70;
constexpr double progress_span = 28;
constexpr double progress_ceiling = 98;
constexpr double expected_entry_count = 15000;

// The counter is a double, so it is clamped into the unsigned 32-bit range before the modulo test
// in the loop.
std::uint32_t saturated_count(double counter) {
    constexpr double largest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp(counter, 0.0, largest));
}

void report_progress(EventSink& events, std::string const& entry_path, double counter) {
    emit_extracting_file(events, entry_path);
    // Progress moves from 70 towards 98 as entries are counted. For example, 7500 entries give 70
    // + 7500 / 15000 × 28 = 84, and 15000 or more entries are held at 98.
    double const progress = std::min(
        progress_ceiling, progress_at_start + counter / expected_entry_count * progress_span);
    emit_install_progress(
        events, {progress, std::string(unpacking_status_text), std::string(unpacking_speed_text)});
}

enum class Waited { resumed, aborted };

// Holds the entry already taken while the user is paused; an abort raised meanwhile ends it.
Waited wait_while_paused(InstallControlFlags const& flags, std::chrono::milliseconds pause_poll) {
    // Abort is checked on every poll before sleeping, so a paused unpack can still be ended within
    // one `pause_poll`.
    while (flags.paused.load()) {
        if (flags.abort_requested.load())
            return Waited::aborted;
        std::this_thread::sleep_for(pause_poll);
    }
    return Waited::resumed;
}

std::optional<std::string> deal_with_entry(ConfinedFolder const& folder, TarReader& reader,
                                           TarEntry const& entry,
                                           std::string const& target_folder) {
    // The destination is built before the containment check so that it can be moved into the place
    // once the components are known to stay inside.
    std::string destination = join_path(target_folder, entry.path);
    auto components = contained_components(entry.path);
    // A path that would leave the folder is passed over: nothing is written for it.
    if (!components)
        return std::nullopt;
    EntryPlace const place{std::move(*components), std::move(destination)};
    if (is_directory_entry(entry)) {
        // A folder that cannot be made shows itself when an entry inside it is written.
        folder.create_folders(place.components);
        return std::nullopt;
    }
    // Every entry that is not a folder goes here, together with the reader, because that entry's
    // data follows in the stream.
    return extract_entry(folder, reader, entry, place, target_folder);
}

std::optional<std::string> finished_frame(ReadAheadStream& stream) {
    std::string error = stream.finish_frame();
    // An empty text from the stream means the frame checked out, and it is turned into "no
    // failure".
    if (error.empty())
        return std::nullopt;
    return error;
}

} // namespace

std::optional<std::string> unpack_client_archive(EventSink& events,
                                                 InstallControlFlags const& flags,
                                                 std::chrono::milliseconds pause_poll,
                                                 std::string const& archive_path,
                                                 std::string const& target_folder) {
    // The unique_ptr stays inside `opened` for the whole call, so the decoder outlives the
    // read-ahead stream and the reader that use it.
    auto opened = ZstdStream::open(archive_path);
    if (auto* error = std::get_if<std::string>(&opened))
        return *error;
    ReadAheadStream stream(*std::get<std::unique_ptr<ZstdStream>>(opened));
    OpenedFolder root = ConfinedFolder::open_root(target_folder);
    if (root.error != 0)
        return platform::os_error_text(root.error);
    ConfinedFolder const folder(std::move(root.fd));
    TarReader reader(stream);

    double counter = 0;
    while (true) {
        NextEntry next = reader.next_entry();
        // The archive's end is not the frame's end: the checksum at the frame's end must
        // still vouch for the files already written.
        if (!next.entry && next.error.empty())
            return finished_frame(stream);
        // This comes after the end check, so an abort raised after the last entry does not discard
        // an archive that was fully unpacked.
        if (flags.abort_requested.load())
            return std::string(unpack_aborted_text);
        if (wait_while_paused(flags, pause_poll) == Waited::aborted)
            return std::string(unpack_aborted_text);
        // A read failure is answered only after the abort and pause checks, so an abort takes
        // precedence over it.
        if (!next.entry)
            return next.error;
        TarEntry const& entry = *next.entry;
        // The check runs before any file is written for the entry, and the message shows a lossy
        // rendering of the bad path.
        if (!is_valid_utf8(entry.path))
            return fmt::format(fmt::runtime(non_unicode_path_text), lossy_utf8(entry.path));
        if (auto error = deal_with_entry(folder, reader, entry, target_folder))
            return error;
        // Skipped escaping paths and folders are counted too, so progress follows entries read
        // rather than files written.
        counter += 1;
        if (saturated_count(counter) % entries_per_report == 0)
            report_progress(events, entry.path, counter);
    }
}

} // namespace zy
