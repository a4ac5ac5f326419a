#pragma once

#include "core/event_sink.h"
#include "host/install_control_flags.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zy {

// The failure text that means the user aborted between two entries.
inline constexpr std::string_view unpack_aborted_text = "ABORTED";

// Decompresses the Zstandard archive at `archive_path` as one stream and unpacks the tar
// archive inside it into `target_folder`, entry by entry, reporting every 50th entry through
// `events`. Obeys the pause (polling every `pause_poll`) and the abort between entries.
// Blocks until done. Answers nothing on success, or the failure text.
std::optional<std::string> unpack_client_archive(EventSink& events,
                                                 InstallControlFlags const& flags,
                                                 std::chrono::milliseconds pause_poll,
                                                 std::string const& archive_path,
                                                 std::string const& target_folder);

} // namespace zy
