/*
 * Checks the helpers that turn transfer figures into progress payloads: remaining time, status and
 * speed texts, mapping the download onto 0–70 progress, retry notices, and SpeedWindow's rate.
 * Most tests are tables, with SCOPED_TRACE naming the failing row.
 */
#include "pipeline/telemetry/speed_window.h"
#include "pipeline/telemetry/transfer_texts.h"

#include <gtest/gtest.h>
#include <limits>

namespace zy {
namespace {

// Sizes are in units of 2^20 bytes.
constexpr double MB = 1048576.0;

// Only whole seconds count. 599 bytes at 10/s is 59.9 s, shown as 59 SEG. 37250 bytes at 10/s is
// 3725 s, shown as 62 MIN, 5 SEG.
TEST(RemainingTime, WordsTheWholeSecondsLeftAtTheLastRate) {
    struct Case {
        double downloaded, total, speed;
        char const* expected;
    };
    Case const cases[] = {
        {0, 100, 0, "CALCULANDO..."},        // no rate yet
        {0, 0, 10, "CALCULANDO..."},         // size unknown
        {100, 100, 10, "CALCULANDO..."},     // nothing left
        {150, 100, 10, "CALCULANDO..."},     // more than announced
        {0, 599, 10, "FALTAN 59 SEG"},       // 59.9 s
        {0, 600, 10, "FALTAN 1 MIN, 0 SEG"}, // exactly 60 s
        {0, 37250, 10, "FALTAN 62 MIN, 5 SEG"},
        {0, 1, 10, "FALTAN 0 SEG"},
        {0, 1e30, 1e-6, "FALTAN 307445734561825860 MIN, 15 SEG"}, // saturates at 2^64 - 1
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(remaining_time_text(c.downloaded, c.total, c.speed), c.expected);
    }
    // A quotient too large for 64 bits is clamped to the maximum.
    EXPECT_EQ(remaining_seconds(0, 1e300, 1e-300), std::numeric_limits<std::uint64_t>::max());
}

// Each remaining time is the bytes left divided by the speed. (10 − 1.25) / 2.25 ≈ 3.9 gives 3
// SEG. (3.96 − 0.06) / 1.05 ≈ 3.7 also gives 3 SEG. When paused, the whole speed text is PAUSADO.
TEST(SpeedAndStatusTexts, ShowOneRoundedDecimalAndTheBullet) {
    struct Case {
        double downloaded, total, speed;
        bool paused;
        char const* status;
        char const* speed_text;
    };
    Case const cases[] = {
        {0, 0, 0, false, "DESCARGANDO CLIENTE: 0.0 MB / 0.0 MB", "0.0 MB/S \u2022 CALCULANDO..."},
        {1.25 * MB, 10 * MB, 2.25 * MB, false, "DESCARGANDO CLIENTE: 1.2 MB / 10.0 MB",
         "2.2 MB/S \u2022 FALTAN 3 SEG"},
        {0.06 * MB, 3.96 * MB, 1.05 * MB, false, "DESCARGANDO CLIENTE: 0.1 MB / 4.0 MB",
         "1.1 MB/S \u2022 FALTAN 3 SEG"},
        {5 * MB, 10 * MB, 1 * MB, true, "DESCARGANDO CLIENTE: 5.0 MB / 10.0 MB", "PAUSADO"},
        {2048 * MB, 4096 * MB, 0, false, "DESCARGANDO CLIENTE: 2048.0 MB / 4096.0 MB",
         "0.0 MB/S \u2022 CALCULANDO..."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        auto const payload = piece_progress(c.downloaded, c.total, c.speed, c.paused);
        EXPECT_EQ(payload.status, c.status);
        EXPECT_EQ(payload.speed, c.speed_text);
    }
}

// Progress is 70 × downloaded / total, and a total of 0 gives 0.
TEST(DownloadProgress, MapsTheDownloadOntoSeventyPercent) {
    EXPECT_DOUBLE_EQ(download_progress(50, 100), 35);
    EXPECT_DOUBLE_EQ(download_progress(100, 100), 70);
    EXPECT_DOUBLE_EQ(download_progress(0, 100), 0);
    EXPECT_DOUBLE_EQ(download_progress(500, 0), 0);
    // Not capped: a server that sends more than it announced shows more.
    EXPECT_DOUBLE_EQ(download_progress(200, 100), 140);
}

// 25 of 100 bytes gives 70 × 0.25 = 17.5. A body failure shows no count.
TEST(RetryNotices, CarryTheCountTheProgressAndNoSpeed) {
    struct Case {
        RetryCause cause;
        std::uint32_t count;
        char const* status;
    };
    Case const cases[] = {
        {RetryCause::RequestTimedOut, 1, "EL SERVIDOR NO RESPONDE, RECONECTANDO (1/10)..."},
        {RetryCause::RequestFailed, 10, "CONEXIÓN INESTABLE, REINTENTANDO (10/10)..."},
        {RetryCause::BodyFailed, 4, "CONEXIÓN INTERRUMPIDA. RECONECTANDO..."},
    };
    for (auto const& c : cases) {
        auto const notice = retry_notice(c.cause, c.count, 25, 100);
        EXPECT_EQ(notice.status, c.status);
        EXPECT_EQ(notice.speed, "");
        EXPECT_DOUBLE_EQ(notice.progress, 17.5);
    }
}

// At 999 ms the 1000 ms window is not due, so the speed stays 0. At 2000 ms, 2000 bytes over 2 s
// give 1000 per second, and the window empties.
TEST(SpeedWindowTest, TakesTheRateOfAWindowOnlyOnceItHasLasted) {
    using std::chrono::milliseconds;
    SteadyTime const t0{};
    SpeedWindow window;
    window.open(t0);
    window.add(500);
    window.close_if_due(t0 + milliseconds(999), milliseconds(1000));
    EXPECT_EQ(window.speed_bytes_per_sec, 0);
    window.add(1500);
    window.close_if_due(t0 + milliseconds(2000), milliseconds(1000));
    EXPECT_DOUBLE_EQ(window.speed_bytes_per_sec, 1000);
    EXPECT_EQ(window.window_bytes, 0);

    // A pause moves the start but keeps the bytes, so the next rate can read high.
    window.add(3000);
    window.restart_after_pause(t0 + milliseconds(9000));
    window.close_if_due(t0 + milliseconds(9500), milliseconds(1000));
    EXPECT_DOUBLE_EQ(window.speed_bytes_per_sec, 1000);
    window.close_if_due(t0 + milliseconds(10000), milliseconds(1000));
    // After the restart at 9000, the window is not due at 9500, so the old rate of 1000 stays. At
    // 10000, the kept 3000 bytes over 1 s give 3000.
    EXPECT_DOUBLE_EQ(window.speed_bytes_per_sec, 3000);
}

} // namespace
} // namespace zy
