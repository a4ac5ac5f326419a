/*
 * Checks that the built-in durations have fixed values, that scaling shrinks each duration but
 * clamps it to at least 1 ms, and that scrambled text unscrambles to its input, hides it, and
 * matches between compile-time and run-time scrambling.
 */
#include "core/config.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

TEST(InstallerConfig, BuiltInDurationsAreTheProductsRealValues) {
    auto const d = InstallerConfig::built_in().durations;
    using std::chrono::milliseconds;
    EXPECT_EQ(d.connect_timeout, milliseconds(10'000));
    EXPECT_EQ(d.size_probe_timeout, milliseconds(10'000));
    EXPECT_EQ(d.header_timeout, milliseconds(15'000));
    EXPECT_EQ(d.retry_wait, milliseconds(5'000));
    EXPECT_EQ(d.download_pause_poll, milliseconds(200));
    EXPECT_EQ(d.calibration_delay, milliseconds(3'000));
    EXPECT_EQ(d.speed_window, milliseconds(1'000));
    EXPECT_EQ(d.unpack_pause_poll, milliseconds(50));
    EXPECT_EQ(d.required_space_connect_timeout, milliseconds(5'000));
    EXPECT_EQ(d.required_space_timeout, milliseconds(5'000));
    EXPECT_EQ(d.abort_grace, milliseconds(200));
}

TEST(InstallerConfig, ScalingShrinksEveryDurationButNeverToZero) {
    // Scaling by 0.01 turns a 5000 ms retry wait into 50 ms, while 50 ms × 0.01 = 0.5 ms is raised
    // to the 1 ms floor.
    auto const d = Durations{}.scaled(0.01);
    EXPECT_EQ(d.retry_wait, std::chrono::milliseconds(50));
    EXPECT_EQ(d.unpack_pause_poll, std::chrono::milliseconds(1));
    // Even a factor of zero leaves 1 ms, not zero.
    EXPECT_EQ(Durations{}.scaled(0.0).abort_grace, std::chrono::milliseconds(1));
}

TEST(ScrambledText, RoundTripsAndDoesNotHoldThePlainText) {
    std::string const url = "https://descargas.zyvaltoria.example/cliente.tar.zst";
    auto const scrambled = ScrambledText::from_plain(url);
    EXPECT_EQ(scrambled.unscramble(), url);
    // The scrambled bytes must not contain a readable piece of the host name.
    EXPECT_EQ(scrambled.scrambled_bytes().find("zyvaltoria"), std::string::npos);
}

TEST(ScrambledText, CompileTimeAndRunTimeScramblingAgree) {
    // The constexpr scrambler must produce byte for byte what from_plain produces at run time for
    // the same text.
    static constexpr CompileTimeScrambled at_compile_time{"http://127.0.0.1:8080/cliente.tar.zst"};
    EXPECT_EQ(at_compile_time.text().scrambled_bytes(),
              ScrambledText::from_plain("http://127.0.0.1:8080/cliente.tar.zst").scrambled_bytes());
    EXPECT_EQ(InstallerConfig::built_in().download_url.unscramble().rfind("http", 0), 0u);
}

} // namespace
} // namespace zy
