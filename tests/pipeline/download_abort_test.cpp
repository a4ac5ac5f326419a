// Aborts at any point of a download leave a prefix of the archive that the next run completes.

#include "tests/pipeline/download_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_server_process.h"
#include "tests/support/nginx_server.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace zy::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

constexpr char const* aborted_log = "Instalación abortada. Guardando progreso residual...";

// A missing or unreadable archive counts as size 0.
std::uintmax_t archive_size(DownloadHarness const& harness) {
    std::error_code ignored;
    auto const size = std::filesystem::file_size(harness.archive(), ignored);
    return ignored ? 0 : size;
}

// Runs the download in a child process that aborts at the `abort_at`-th piece (pausing first
// when `paused_first`); the child must end with status 0 and no reply.
void download_until_abort(DownloadHarness& harness, std::string const& url, int abort_at,
                          bool paused_first) {
    // EXPECT_EXIT runs the block in a child process, so the progress hook set here never reaches
    // the parent's harness and only the files on disk carry over. If the download returns instead
    // of ending the process, the child prints "replied" and exits 1, and both checks reject that.
    EXPECT_EXIT(
        {
            int pieces = 0;
            harness.events.on_progress = [&](nlohmann::json const&) {
                // Progress events are counted and the abort is raised on the chosen one; pausing
                // first checks that an abort also ends a paused download.
                if (++pieces != abort_at)
                    return;
                if (paused_first)
                    harness.flags.paused.store(true);
                harness.flags.abort_requested.store(true);
            };
            auto const reply = harness.download(url);
            std::fprintf(stderr, "replied: %s\n", reply.value_or("complete").c_str());
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("replied")));
}

TEST(DownloadAbort, AbortWhilePausedWritesTheBufferedBytesAndTheNextRunResumesThere) {
    DownloadHarness harness;
    NginxServer nginx(harness.source_folder());
    std::string const url = nginx.url("cliente.tar.zst");

    download_until_abort(harness, url, 1, true);

    auto const kept = archive_size(harness);
    // The first piece was still in the write buffer; the abort wrote it out.
    ASSERT_GT(kept, 0u);
    // The kept bytes must be exactly the start of the source, not merely the right amount.
    EXPECT_EQ(harness.archive_content(), harness.source().substr(0, kept));
    EXPECT_EQ(harness.log_messages().back(), aborted_log);

    // The next run must resume at the kept size, as both the log line and the Range of nginx's
    // last request show.
    EXPECT_EQ(harness.download(url), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_THAT(harness.log_messages(),
                Contains("Reanudando instalación previa. Bytes en disco: " + std::to_string(kept)));
    EXPECT_EQ(nginx.requests().back(), "GET bytes=" + std::to_string(kept) + "-");
}

TEST(DownloadAbort, AbortsAtRandomPiecesAlwaysLeaveAResumablePrefix) {
    DownloadHarness harness(6 * 1024 * 1024 + 17);
    NginxServer nginx(harness.source_folder());
    std::string const url = nginx.url("cliente.tar.zst");
    std::mt19937 random(std::random_device{}());
    std::uintmax_t previous = 0;
    // Each round starts from what the previous one left, so the kept size must grow strictly and
    // stay a prefix; odd rounds pause before aborting.
    for (int round = 0; round < 4; ++round) {
        int const abort_at = std::uniform_int_distribution<int>(1, 6)(random);
        SCOPED_TRACE("abort at piece " + std::to_string(abort_at));
        download_until_abort(harness, url, abort_at, round % 2 == 1);
        auto const kept = archive_size(harness);
        EXPECT_GT(kept, previous);
        EXPECT_EQ(harness.archive_content(), harness.source().substr(0, kept));
        previous = kept;
    }
    EXPECT_EQ(harness.download(url), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
}

TEST(DownloadAbort, KillingTheProcessAtRandomMomentsNeverCorruptsTheArchive) {
    DownloadHarness harness(3 * 1024 * 1024);
    // At 4 MiB/s the 3 MiB body takes about three quarters of a second or more, so a kill can land
    // partway through.
    FaultServerProcess server(harness.source_archive(), {.rate = 4 * 1024 * 1024});
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        // The threshold lies 1 to 600000 bytes past what is already on disk, so each kill comes
        // after some new bytes have arrived.
        auto const threshold = archive_size(harness) +
                               std::uniform_int_distribution<std::uintmax_t>(1, 600000)(random);
        SCOPED_TRACE("killed after " + std::to_string(threshold) + " bytes");
        ChildProcess helper({ZY_DOWNLOAD_HELPER_PATH, server.url(), harness.run.target_folder});
        // The helper has no other signal to wait on than the file it writes.
        while (archive_size(harness) < threshold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(helper.pid(), SIGKILL);
        helper.stop();
        // The helper died by SIGKILL without any chance to tidy up; whatever it wrote must still
        // be a prefix.
        auto const kept = archive_size(harness);
        EXPECT_EQ(harness.archive_content(), harness.source().substr(0, kept));
    }
    // A normal run then completes the file from wherever the kills left it.
    EXPECT_EQ(harness.download(server.url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
}

} // namespace
} // namespace zy::testing
