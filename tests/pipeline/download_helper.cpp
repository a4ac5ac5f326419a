// Runs one download phase in a process of its own, so that a test can kill it at any moment:
//   download_helper URL TARGET_FOLDER
// Prints the phase's failure text, or "complete".

#include "core/path_text.h"
#include "pipeline/download/download_client_archive.h"
#include "platform/process.h"
#include "tests/pipeline/download_harness.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: download_helper URL TARGET_FOLDER\n", stderr);
        return 2;
    }
    zy::testing::ReactingEventSink events;
    zy::InstallControlFlags flags;
    zy::Durations const durations = zy::testing::test_durations();
    std::function<void(int)> const end_process = zy::platform::end_process;
    zy::InstallRun run;
    run.target_folder = argv[2];
    run.archive_path = zy::join_path(run.target_folder, "cliente.tar.zst");
    run.download_url = argv[1];
    auto const outcome = zy::download_client_archive(run, {events, flags, durations, end_process});
    std::puts(outcome.value_or("complete").c_str());
    return 0;
}
