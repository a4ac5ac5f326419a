// The download's failure paths against the scripted fault server on loopback.

#include "tests/pipeline/download_harness.h"
#include "tests/support/fault_server_process.h"

#include <atomic>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace zy::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char const* timed_out_log = "Timeout estricto al solicitar encabezados al servidor.";
constexpr char const* request_failed_log = "Error HTTP de conexión: ";
constexpr char const* body_failed_log = "Micro-corte o error de Cloudflare: ";
constexpr char const* timed_out_notice = "EL SERVIDOR NO RESPONDE, RECONECTANDO (1/10)...";
constexpr char const* request_failed_notice = "CONEXIÓN INESTABLE, REINTENTANDO (1/10)...";
constexpr char const* body_failed_notice = "CONEXIÓN INTERRUMPIDA. RECONECTANDO...";

// A progress event with an empty speed is a retry notice, and its status carries the notice text.
std::vector<std::string> retry_notices(DownloadHarness const& harness) {
    std::vector<std::string> notices;
    for (auto const& payload : harness.progress_events())
        if (payload["speed"] == "")
            notices.push_back(payload["status"].get<std::string>());
    return notices;
}

// Formats a request the way the fault server records it; a request without a Range is recorded as
// "GET -".
std::string range_from(std::size_t offset) {
    return "GET bytes=" + std::to_string(offset) + "-";
}

// Each script injects one failure before a normal answer.
TEST(DownloadFault, OneFailureIsRetriedOnceAndTheArchiveEndsIdentical) {
    struct Case {
        char const* script;
        std::size_t present;
        char const* log_prefix;
        char const* notice;
        // The Range of the request after the failure.
        std::string retried_request;
    };
    // For cut:100000 with 2000 bytes present, the first request asks from 2000, the cut leaves
    // 102000 bytes on disk, and the retry asks from there. For wrong-start:7 from 4096, the server
    // announces byte 4103, which is refused, so the retry asks from 4096 again.
    Case const cases[] = {
        {"header-stall", 0, timed_out_log, timed_out_notice, "GET -"},
        {"header-stall", 5000, timed_out_log, timed_out_notice, range_from(5000)},
        {"close", 0, request_failed_log, request_failed_notice, "GET -"},
        {"status:500", 7, "Error HTTP de conexión: HTTP 500", request_failed_notice, range_from(7)},
        {"status:503", 0, "Error HTTP de conexión: HTTP 503", request_failed_notice, "GET -"},
        {"status:204", 0, "Error HTTP de conexión: HTTP 204", request_failed_notice, "GET -"},
        // The bytes that arrived before the cut are on disk before the next request asks.
        {"cut:100000", 0, body_failed_log, body_failed_notice, range_from(100000)},
        {"cut:100000", 2000, body_failed_log, body_failed_notice, range_from(102000)},
        {"body-stall:70000", 0, body_failed_log, body_failed_notice, range_from(70000)},
        // A body that starts elsewhere than asked never reaches the file.
        {"wrong-start:7", 4096, "Error HTTP de conexión: content-range starts at byte 4103",
         request_failed_notice, range_from(4096)},
        // A 416 whose size is not the file's: the file is no prefix; start again from nothing.
        {"status:416", 4096, "Error HTTP de conexión: HTTP 416", request_failed_notice, "GET -"},
    };
    // Each case gets a fresh harness and server; present is the size of a partial archive placed
    // on disk beforehand.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " with " + std::to_string(c.present));
        DownloadHarness harness;
        FaultServerProcess server(harness.source_archive(), {.script = c.script});
        if (c.present > 0)
            harness.write_partial_archive(c.present);

        EXPECT_EQ(harness.download(server.url()), std::nullopt);

        EXPECT_EQ(harness.archive_content(), harness.source());
        // Exactly one retry, one notice and two GET requests: the failure is not counted twice,
        // and the retry succeeds.
        EXPECT_EQ(harness.run.retry_count, 1u);
        EXPECT_THAT(retry_notices(harness), ElementsAre(c.notice));
        EXPECT_THAT(harness.log_messages(), Contains(StartsWith(c.log_prefix)));
        auto const gets = server.get_requests();
        ASSERT_EQ(gets.size(), 2u);
        EXPECT_EQ(gets[1], c.retried_request);
    }
}

TEST(DownloadFault, ServerThatIgnoresTheRangeRestartsTheFileWithoutARetry) {
    DownloadHarness harness;
    FaultServerProcess server(harness.source_archive(), {.script = "ignore-range"});
    // A partial file that does not even match: the whole body replaces it.
    write_file(harness.archive(), std::string(5000, 'x'));

    EXPECT_EQ(harness.download(server.url()), std::nullopt);

    // The server answered the Range request with the whole body, so the 5000 junk bytes are
    // replaced rather than appended to, without counting a retry.
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_EQ(harness.run.retry_count, 0u);
    // One request only, still asking from the junk file's size.
    EXPECT_THAT(server.get_requests(), ElementsAre(range_from(5000)));
    // Progress reaches 70 even though the file was restarted.
    EXPECT_DOUBLE_EQ(harness.progress_events().back()["progress"].get<double>(), 70);
}

TEST(DownloadFault, TheEleventhFailureOfAnyMixEndsTheRun) {
    struct Case {
        std::string script;
        std::string reply_prefix;
        std::vector<std::string> notices;
    };
    // Joins a step the given number of times, with commas, into one server script.
    auto repeated = [](std::string const& step, int times) {
        std::string script;
        for (int i = 0; i < times; ++i)
            script += (script.empty() ? "" : ",") + step;
        return script;
    };
    // Builds numbered notices from a prefix; from 5 to 9 gives "(5/10)..." through "(9/10)...".
    auto counted = [](char const* format_start, int from, int to) {
        std::vector<std::string> notices;
        for (int i = from; i <= to; ++i)
            notices.push_back(format_start + std::to_string(i) + "/10)...");
        return notices;
    };
    auto joined = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    constexpr char const* timed_out = "EL SERVIDOR NO RESPONDE, RECONECTANDO (";
    constexpr char const* failed = "CONEXIÓN INESTABLE, REINTENTANDO (";
    // Ten retries are allowed, and the eleventh failure ends the run with a reply naming its kind.
    // In the mixed case the four stalls take notices 1 to 4 and the five 500s take 5 to 9. The
    // first cut takes the tenth retry with the unnumbered interruption notice, and the second cut
    // ends the run.
    Case const cases[] = {
        {repeated("header-stall", 11), "El servidor no responde (Timeout).",
         counted(timed_out, 1, 10)},
        {repeated("close", 11), "Error crítico de red: ", counted(failed, 1, 10)},
        // Successful connections between the failures do not give the budget back.
        {repeated("header-stall", 4) + "," + repeated("status:500", 5) + ",cut:1000,cut:1000",
         "Descarga abortada por red: ",
         joined({counted(timed_out, 1, 4), counted(failed, 5, 9), {body_failed_notice}})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.script);
        DownloadHarness harness;
        FaultServerProcess server(harness.source_archive(), {.script = c.script});

        auto const reply = harness.download(server.url());

        ASSERT_TRUE(reply.has_value());
        EXPECT_THAT(*reply, StartsWith(c.reply_prefix));
        EXPECT_EQ(harness.run.retry_count, 10u);
        EXPECT_THAT(retry_notices(harness), ElementsAreArray(c.notices));
        // Eleven requests: the first plus ten retries.
        EXPECT_EQ(server.get_requests().size(), 11u);
        // Whatever arrived stays, as a prefix of the archive, for the next run.
        std::string const kept = harness.archive_content();
        EXPECT_EQ(kept, harness.source().substr(0, kept.size()));
    }
}

TEST(DownloadFault, ACutLeavesTheBufferedBytesAndTheNextRunResumesThere) {
    DownloadHarness harness;
    // A 1 ms wait keeps the eleven retries short.
    harness.durations.retry_wait = Milliseconds{1};
    FaultServerProcess server(harness.source_archive(),
                              {.script = "cut:1000,cut:1000,cut:1000,cut:1000,cut:1000,cut:1000,"
                                         "cut:1000,cut:1000,cut:1000,cut:1000,cut:1000"});
    EXPECT_THAT(*harness.download(server.url()), StartsWith("Descarga abortada por red: "));
    // Each of the eleven cuts adds 1000 bytes and all of them are kept: 11000 bytes on disk, with
    // the last request asking from 10000.
    EXPECT_EQ(harness.archive_content(), harness.source().substr(0, 11000));
    EXPECT_EQ(server.get_requests().back(), range_from(10000));
}

TEST(DownloadFault, PauseDuringARetryWaitHoldsTheNextConnectionUntilResumed) {
    DownloadHarness harness;
    FaultServerProcess server(harness.source_archive(), {.script = "status:500"});
    std::atomic<bool> pieces_while_paused{false};
    // A retry notice pauses the download; a data progress event while paused would mean a piece
    // moved during the pause.
    harness.events.on_progress = [&](nlohmann::json const& payload) {
        if (payload["speed"] == "")
            harness.flags.paused.store(true);
        else if (harness.flags.paused.load())
            pieces_while_paused.store(true);
    };
    std::thread resumer([&] {
        // Resume once the retried answer has arrived and the file is open again.
        while (!std::filesystem::exists(harness.archive()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(harness.flags.paused.load());
        harness.flags.paused.store(false);
    });

    EXPECT_EQ(harness.download(server.url()), std::nullopt);
    resumer.join();

    // No data piece was reported while paused, and the download still finished after resuming.
    EXPECT_FALSE(pieces_while_paused.load());
    EXPECT_EQ(harness.archive_content(), harness.source());
    EXPECT_THAT(retry_notices(harness), ElementsAre(request_failed_notice));
}

TEST(DownloadFault, CalibrationOnASlowConnectionLogsTheUnstableMode) {
    // With 200 KiB at 1 MiB/s and a 50 ms calibration delay, the measured speed switches to
    // unstable mode, and that log line is the only one.
    DownloadHarness harness(200 * 1024);
    FaultServerProcess server(harness.source_archive(), {.rate = 1024 * 1024});
    harness.durations.calibration_delay = Milliseconds{50};
    EXPECT_EQ(harness.download(server.url()), std::nullopt);
    EXPECT_EQ(harness.archive_content(), harness.source());
    auto const messages = harness.log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Calibración: Modo Inestable activado ("));
    EXPECT_THAT(messages[0], HasSubstr(" MB/s)"));
}

TEST(DownloadFault, DiskRefusingABlockFailsTheRunAndKeepsEveryEarlierBlock) {
    DownloadHarness harness;
    FaultServerProcess server(harness.source_archive(), {});
    // A file size limit stands in for a full disk; its signal would end the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // The cap is 1536 KiB, and a write beyond it fails with EFBIG, whose text is "File too large".
    limited.rlim_cur = 1536 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // The limit is lifted again right after the download, so later file writes in this process are
    // not capped.
    auto const reply = harness.download(server.url());
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_THAT(reply.value_or(""), StartsWith("Error crítico de disco: File too large"));
    EXPECT_THAT(harness.log_messages().back(),
                StartsWith("Error escribiendo bloque en SSD/HDD: File too large"));
    std::string const kept = harness.archive_content();
    // Every block written before the limit stays: at least 1 MiB, and still a true prefix of the
    // source.
    EXPECT_GE(kept.size(), 1024u * 1024u);
    EXPECT_EQ(kept, harness.source().substr(0, kept.size()));
    // A disk error is not retried.
    EXPECT_EQ(harness.run.retry_count, 0u);
}

} // namespace
} // namespace zy::testing
