/*
 * Checks the query commands that register_commands puts into a command table by dispatching each
 * one by name with JSON arguments and waiting for its answer. The fixture builds the services from
 * an empty configuration, a recording event sink, fresh control flags and an end action that does
 * nothing, then registers the commands. Tests edit the services after registration and expect
 * later answers to reflect the change, so the commands read the services when they run rather than
 * copying them at registration.
 */
#include "app/commands.h"
#include "host/hardware_profile_query.h"
#include "platform/system_facts.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/temp_folder.h"

#include <future>
#include <gtest/gtest.h>

namespace zy {
namespace {

using nlohmann::json;
using testing::TempFolder;
using testing::write_file;

// The program's table with a configuration of the test's own.
class QueryTable : public ::testing::Test {
  protected:
    QueryTable() { register_commands(table, services); }

    // The one answer of a call, also when a task gives it from another thread.
    CommandOutcome call(std::string_view name, json const& args = json::object()) {
        // The promise lets call block until the answer arrives, whichever thread gives it; a
        // second answer would make set_value throw std::future_error, so a command answering twice
        // shows up as an error.
        std::promise<CommandOutcome> answered;
        auto answer = answered.get_future();
        table.dispatch(name, args, [&answered](CommandOutcome outcome) {
            answered.set_value(std::move(outcome));
        });
        return answer.get();
    }

    testing::RecordingEventSink events;
    InstallControlFlags flags;
    // The end action is a no-op, so no command reached here can end the test process.
    AppServices services{InstallerConfig{}, events, flags, [](int) {}};
    TaskThreads tasks;
    CommandTable table{tasks};
};

TEST_F(QueryTable, DefaultPathIsTheConfiguredFolderWhateverTheArguments) {
    services.config.default_path = "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full";
    // Three argument shapes: an empty object, a targetPath of the wrong type, and JSON null; all
    // must give the same configured folder.
    for (auto const& args : {json::object(), json{{"targetPath", 3}}, json(nullptr)}) {
        auto const answer = call("get_default_path", args);
        ASSERT_TRUE(answer.is_success());
        EXPECT_EQ(answer.value(), "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full");
    }
}

TEST_F(QueryTable, RequiredSpaceIsAnsweredByItsTaskWithTheFallbackWhenNobodyAnswers) {
    // Port 1 on the loopback address is expected to have no listener, so the size probe fails and
    // the task answers with the fallback text "2.30 GB".
    services.config.size_probe_url = "http://127.0.0.1:1/cliente.tar.zst";
    auto const answer = call("get_required_space_dynamic");
    ASSERT_TRUE(answer.is_success());
    EXPECT_EQ(answer.value(), "2.30 GB");
}

TEST_F(QueryTable, DiskSpaceIsANumberOfGigabytes) {
    TempFolder folder;
    auto const measured = call("check_disk_space", {{"targetPath", folder.str()}});
    ASSERT_TRUE(measured.is_success());
    EXPECT_TRUE(measured.value().is_number());
    EXPECT_GT(measured.value().get<double>(), 0.0);
    // A relative folder gives 0.0 rather than an error.
    EXPECT_EQ(call("check_disk_space", {{"targetPath", "relativo"}}).value(), 0.0);
}

TEST_F(QueryTable, InstalledClientIsABoolean) {
    TempFolder folder;
    EXPECT_EQ(call("check_if_installed", {{"targetPath", folder.str()}}).value(), false);
    write_file(folder / "Main.exe", "MZ");
    EXPECT_EQ(call("check_if_installed", {{"targetPath", folder.str()}}).value(), true);
}

TEST_F(QueryTable, HardwareProfileIsTheOverrideWhenOneIsSetAndMeasuredOtherwise) {
    // Without an override, the answer must equal hardware_profile_for applied to the measured
    // physical memory.
    EXPECT_EQ(call("check_hardware_profile").value(),
              hardware_profile_for(platform::physical_memory_bytes()));
    services.hardware_profile_override = "LOW_SPECS";
    EXPECT_EQ(call("check_hardware_profile").value(), "LOW_SPECS");
}

} // namespace
} // namespace zy
