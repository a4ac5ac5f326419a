#pragma once

#include "core/scrambled_text.h"
#include "pipeline/run/run_services.h"

#include <string>

namespace zy {

inline constexpr char const* run_already_active_text = "Ya hay una instalación en curso.";

// The reply of a run: "Completado", or the failure text that the page shows.
struct RunReply {
    bool succeeded = false;
    std::string text;
};

// The whole installation into the folder `target_path`: download, unpacking and integration,
// with progress events and the install log. A user abort ends the process instead of replying.
// While one run is active, another call answers `run_already_active_text` and does nothing.
RunReply start_installation(std::string const& target_path, ScrambledText const& download_url,
                            RunServices const& services);

} // namespace zy
