#pragma once

#include "pipeline/run/install_run.h"
#include "pipeline/run/run_services.h"

#include <optional>
#include <string>

namespace zy {

// The download phase: brings `run.archive_path` to completion from `run.download_url`, taking
// over a partial file, asking only for the missing bytes and riding out network trouble on the
// run's retry budget. Answers nothing when the archive is complete, or the run's failure text.
// When the user aborts it ends the process and does not return.
std::optional<std::string> download_client_archive(InstallRun& run, RunServices const& services);

} // namespace zy
