// The download's normal paths against nginx on loopback.

#include "tests/pipeline/download_harness.h"
#include "tests/support/fault_server_process.h"
#include "tests/support/nginx_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zy::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Tests append the byte count to this prefix to compare whole log lines.
constexpr char const* resuming_prefix = "Reanudando instalación previa. Bytes en disco: ";

// harness is declared before nginx because members are built in declaration order and nginx serves
// harness.source_folder().
class DownloadFromNginx : public ::testing::Test {
  protected:
    DownloadHarness harness;
    NginxServer nginx{harness.source_folder()};
    std::string url() const { return nginx.url("cliente.tar.zst"); }
};

// A fresh folder gives a HEAD and then a GET with no range ("-"). The default archive of 3145728 +
// 4321 = 3150049 bytes shows as 3.0 MB, and the last event sits at 70.
TEST_F(DownloadFromNginx, FreshFolderAsksWithoutRangeAndEndsAtSeventyPercent) {
    EXPECT_EQ(harness.download(url()), std::nullopt);

    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_THAT(nginx.requests(), ElementsAre("HEAD -", "GET -"));
    EXPECT_THAT(harness.log_messages(), IsEmpty());
    auto const events = harness.progress_events();
    ASSERT_FALSE(events.empty());
    EXPECT_DOUBLE_EQ(events.back()["progress"].get<double>(), 70);
    EXPECT_EQ(events.back()["status"], "DESCARGANDO CLIENTE: 3.0 MB / 3.0 MB");
    // Before a whole speed window has passed the rate is still unknown.
    EXPECT_EQ(events.front()["speed"], "0.0 MB/S \u2022 CALCULANDO...");
    EXPECT_EQ(harness.run.downloaded_bytes, static_cast<double>(harness.source().size()));
    EXPECT_EQ(harness.run.retry_count, 0u);
}

// Both passes use one harness. After the first pass the archive is complete, and
// write_partial_archive cuts it back to `present` bytes. earlier_events marks where this pass's
// events begin. For example, with 1234567 of 3150049 bytes present, the first progress must be at
// least 70 × 1234567 / 3150049 ≈ 27.4.
TEST_F(DownloadFromNginx, ResumeAsksForTheBytesAfterThePartialFile) {
    for (std::size_t const present : {std::size_t{1}, std::size_t{1234567}}) {
        SCOPED_TRACE(present);
        harness.write_partial_archive(present);
        std::size_t const earlier_events = harness.progress_events().size();
        EXPECT_EQ(harness.download(url()), std::nullopt);
        EXPECT_EQ(harness.archive_content(), harness.source());
        EXPECT_EQ(nginx.requests().back(), "GET bytes=" + std::to_string(present) + "-");
        EXPECT_EQ(harness.log_messages().back(), resuming_prefix + std::to_string(present));
        // Progress counts the bytes that were already there.
        double const first = harness.progress_events()[earlier_events]["progress"].get<double>();
        EXPECT_GE(first, 70.0 * static_cast<double>(present) / harness.source().size());
    }
}

// An empty file is still logged as a resume at 0 bytes, but the GET carries no range, so the
// request list matches a fresh folder.
TEST_F(DownloadFromNginx, EmptyPartialFileIsLoggedAndFetchedWithoutRange) {
    harness.write_partial_archive(0);
    EXPECT_EQ(harness.download(url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_THAT(harness.log_messages(), ElementsAre(std::string(resuming_prefix) + "0"));
    EXPECT_THAT(nginx.requests(), ElementsAre("HEAD -", "GET -"));
}

// With every byte already on disk, the HEAD answer alone ends the phase: no GET, no progress
// event, and a completion line in the log.
TEST_F(DownloadFromNginx, CompleteFileSendsNoGetAndNoEvent) {
    harness.write_partial_archive(harness.source().size());
    EXPECT_EQ(harness.download(url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_THAT(nginx.requests(), ElementsAre("HEAD -"));
    EXPECT_THAT(harness.log_messages(),
                ElementsAre(resuming_prefix + std::to_string(harness.source().size()),
                            "Descarga completada al 100%"));
    EXPECT_THAT(harness.progress_events(), IsEmpty());
}

// A 1 ms wait keeps the retries quick. The 404 is retried until retry_count reaches 10 and is then
// returned as a critical network error, with no archive left in the target.
TEST_F(DownloadFromNginx, MissingArchiveFailsAsARequestWithTheStatus) {
    harness.durations.retry_wait = Milliseconds{1};
    auto const reply = harness.download(nginx.url("nothing-here.tar.zst"));
    EXPECT_EQ(reply, "Error crítico de red: HTTP 404");
    EXPECT_EQ(harness.run.retry_count, 10u);
    EXPECT_EQ(harness.log_messages().back(), "Error HTTP de conexión: HTTP 404");
    EXPECT_FALSE(std::filesystem::exists(harness.archive()));
}

// Each case spoils the HEAD answer in a different way, with 0, 1000 or 2000000 bytes already
// present. The total still ends up as the archive size from the GET, and no retry is counted.
TEST(DownloadWithoutSizeProbe, SizeComesFromTheGetAnswer) {
    struct Case {
        char const* head;
        std::size_t present;
    };
    for (auto const& c : {Case{"status:500", 0}, Case{"close", 0}, Case{"header-stall", 1000},
                          Case{"status:404", 2000000}}) {
        SCOPED_TRACE(c.head);
        DownloadHarness harness;
        FaultServerProcess server(harness.source_archive(), {.head = c.head});
        harness.write_partial_archive(c.present);
        EXPECT_EQ(harness.download(server.url()), std::nullopt);
        EXPECT_EQ(harness.archive_content(), harness.source());
        EXPECT_EQ(harness.run.retry_count, 0u);
        EXPECT_EQ(harness.run.total_bytes, static_cast<double>(harness.source().size()));
        EXPECT_EQ(harness.statuses().back(), "DESCARGANDO CLIENTE: 3.0 MB / 3.0 MB");
    }
}

// The HEAD fails and the file is already full. The phase still ends complete without any progress
// event, and total_bytes equals the archive size.
TEST(DownloadWithoutSizeProbe, RangeNotSatisfiableAtTheArchiveSizeMeansComplete) {
    DownloadHarness harness;
    FaultServerProcess server(harness.source_archive(), {.head = "status:500"});
    harness.write_partial_archive(harness.source().size());
    EXPECT_EQ(harness.download(server.url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_EQ(harness.log_messages().back(), "Descarga completada al 100%");
    EXPECT_THAT(harness.progress_events(), IsEmpty());
    EXPECT_EQ(harness.run.total_bytes, static_cast<double>(harness.source().size()));
}

// With no length from either request, total_bytes stays 0. download_progress then gives 0, and the
// remaining time reads CALCULANDO, as the size-unknown row of the remaining-time test also shows.
TEST(DownloadWithoutSizeProbe, NoLengthAnywhereKeepsProgressAtZeroUntilTheBodyEnds) {
    DownloadHarness harness;
    FaultServerProcess server(harness.source_archive(),
                              {.script = "no-length", .head = "status:500"});
    EXPECT_EQ(harness.download(server.url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_EQ(harness.run.total_bytes, 0);
    // Every payload is checked, so no event may show a nonzero progress or a known total.
    for (auto const& payload : harness.progress_events()) {
        EXPECT_EQ(payload["progress"].get<double>(), 0);
        EXPECT_THAT(payload["status"].get<std::string>(), HasSubstr(" MB / 0.0 MB"));
        EXPECT_THAT(payload["speed"].get<std::string>(), HasSubstr("CALCULANDO..."));
    }
}

} // namespace
} // namespace zy::testing
