/*
 * Tests CommandTable dispatch: exact name matching, reading targetPath, argument errors, inline
 * commands answering on the caller's thread, and task commands answering from worker threads while
 * inline ones keep answering. It also checks the argument rules and the pause and abort flags of
 * the program's registered commands. Replies hands out reply functions backed by a promise and a
 * counter, and dispatch_once dispatches one call and blocks until its answer arrives.
 */
#include "app/command_table.h"
#include "app/commands.h"
#include "tests/support/recording_event_sink.h"

#include <atomic>
#include <fmt/format.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace zy {
namespace {

using nlohmann::json;

// Collects the answers of calls; each call must be answered exactly once.
class Replies {
  public:
    // Each reply function fulfils its promise only on its first call, so a second answer is
    // counted but never reaches set_value again; times_answered exposes the count for checking the
    // exactly-once rule.
    ReplyFn expect_one() {
        auto answered = std::make_shared<std::atomic<int>>(0);
        m_counters.push_back(answered);
        auto promise = std::make_shared<std::promise<CommandOutcome>>();
        m_futures.push_back(promise->get_future());
        return [answered, promise](CommandOutcome outcome) {
            if (answered->fetch_add(1) == 0)
                promise->set_value(std::move(outcome));
        };
    }
    // get blocks until the reply has been called, and each index can be waited on only once, since
    // a future can be read a single time.
    CommandOutcome wait(std::size_t index) { return m_futures.at(index).get(); }
    int times_answered(std::size_t index) const { return m_counters.at(index)->load(); }

  private:
    std::vector<std::shared_ptr<std::atomic<int>>> m_counters;
    std::vector<std::future<CommandOutcome>> m_futures;
};

struct Answer {
    bool success;
    json value;
};

Answer dispatch_once(CommandTable const& table, std::string_view name, json const& args) {
    Replies replies;
    table.dispatch(name, args, replies.expect_one());
    auto outcome = replies.wait(0);
    return {outcome.is_success(), outcome.value()};
}

class EchoTable : public ::testing::Test {
  protected:
    // Registers four commands, echo and constant, each once inline and once as a task, so every
    // case below runs both ways.
    EchoTable() : table(tasks) {
        using Takes = CommandSpec::Takes;
        using Runs = CommandSpec::Runs;
        for (auto runs : {Runs::Inline, Runs::Task}) {
            std::string const suffix = runs == Runs::Inline ? "_inline" : "_task";
            table.add({"echo" + suffix, Takes::TargetPath, runs, [](CommandCall const& call) {
                           return CommandOutcome::success(call.target_path);
                       }});
            table.add({"constant" + suffix, Takes::Nothing, runs,
                       [](CommandCall const&) { return CommandOutcome::success(true); }});
        }
    }
    TaskThreads tasks;
    CommandTable table;
};

TEST_F(EchoTable, UnknownNamesAreAnsweredWithNotFoundNamingThem) {
    // Matching is exact: a case change, a trailing space, the empty name and the bare prefix
    // "echo" are all unknown.
    for (auto const* name : {"nope", "ECHO_INLINE", "Echo_inline", "echo_inline ", "", "echo"}) {
        auto const answer = dispatch_once(table, name, json::object());
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
    }
}

TEST_F(EchoTable, TargetPathIsReadExactlyAndExtraArgumentsAreIgnored) {
    for (auto const* name : {"echo_inline", "echo_task"}) {
        // Paths come back unchanged, including the empty, padded and non-ASCII ones, and keys that
        // differ only in case, like targetpath, are not read.
        for (auto const* path : {"", "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full",
                                 "  espacios  ", "/tmp/o'brien/ñandú"}) {
            auto const answer =
                dispatch_once(table, name, {{"targetPath", path}, {"otro", 5}, {"targetpath", 1}});
            EXPECT_TRUE(answer.success);
            EXPECT_EQ(answer.value, path);
        }
    }
}

TEST_F(EchoTable, MissingOrWrongTypedTargetPathGivesTheArgumentError) {
    struct Case {
        json args;
        std::string reason;
    };
    // The {} in each reason is replaced by the command name before comparing, for example "command
    // echo_task missing required key targetPath". Null args and a key with different case both
    // count as missing.
    std::vector<Case> const cases = {
        {json::object(), "command {} missing required key targetPath"},
        {json(nullptr), "command {} missing required key targetPath"},
        {{{"TargetPath", "x"}}, "command {} missing required key targetPath"},
        {{{"targetPath", 5}}, "invalid type: number `5`, expected a string"},
        {{{"targetPath", nullptr}}, "invalid type: null `null`, expected a string"},
        {{{"targetPath", json::array({"x"})}}, "invalid type: array `[\"x\"]`, expected a string"},
        {{{"targetPath", true}}, "invalid type: boolean `true`, expected a string"},
    };
    for (auto const* name : {"echo_inline", "echo_task"}) {
        for (auto const& c : cases) {
            std::string reason = c.reason;
            if (auto at = reason.find("{}"); at != std::string::npos)
                reason.replace(at, 2, name);
            auto const answer = dispatch_once(table, name, c.args);
            EXPECT_FALSE(answer.success);
            EXPECT_EQ(answer.value, "invalid args `targetPath` for command `" + std::string(name) +
                                        "`: " + reason);
        }
    }
}

TEST_F(EchoTable, CommandsWithoutArgumentsIgnoreWhateverTheyAreGiven) {
    // Takes::Nothing commands still run when they are given a wrongly typed targetPath.
    for (auto const* name : {"constant_inline", "constant_task"})
        for (json const& args : {json::object(), json(nullptr), json{{"targetPath", 1}}})
            EXPECT_EQ(dispatch_once(table, name, args).value, true);
}

TEST(CommandTable, InlineCommandsAnswerBeforeDispatchReturnsOnTheCallersThread) {
    TaskThreads tasks;
    CommandTable table(tasks);
    table.add({"here", CommandSpec::Takes::Nothing, CommandSpec::Runs::Inline,
               [](CommandCall const&) { return CommandOutcome::success(); }});
    std::thread::id answered_on;
    bool answered = false;
    // Nothing waits here: answered is checked right after dispatch returns, so the test passes
    // only if the inline command answered synchronously.
    table.dispatch("here", json::object(), [&](CommandOutcome) {
        answered = true;
        answered_on = std::this_thread::get_id();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(CommandTable, TaskCommandsAnswerFromWorkersWhileInlineOnesKeepAnswering) {
    TaskThreads tasks;
    CommandTable table(tasks);
    // release holds both slow tasks inside their handlers, and both_started shows that two of them
    // ran at once before the quick calls, which needs at least two workers.
    std::latch release(1);
    std::latch both_started(2);
    table.add(
        {"slow", CommandSpec::Takes::Nothing, CommandSpec::Runs::Task, [&](CommandCall const&) {
             both_started.count_down();
             release.wait();
             return CommandOutcome::success("listo");
         }});
    table.add({"quick", CommandSpec::Takes::Nothing, CommandSpec::Runs::Inline,
               [](CommandCall const&) { return CommandOutcome::success(); }});

    Replies replies;
    std::thread::id task_threads[2];
    for (int i = 0; i < 2; ++i) {
        auto reply = replies.expect_one();
        table.dispatch("slow", json::object(), [reply, &task_threads, i](CommandOutcome outcome) {
            task_threads[i] = std::this_thread::get_id();
            reply(std::move(outcome));
        });
    }
    both_started.wait(); // two tasks in flight at once

    // Inline calls still complete while both tasks are blocked, and the first slow call is
    // confirmed to be still unanswered.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dispatch_once(table, "quick", json::object()).success);
    EXPECT_EQ(replies.times_answered(0), 0);

    release.count_down();
    EXPECT_EQ(replies.wait(0).value(), "listo");
    EXPECT_EQ(replies.wait(1).value(), "listo");
    EXPECT_NE(task_threads[0], std::this_thread::get_id());
    // Different thread ids show that the two tasks ran on separate workers.
    EXPECT_NE(task_threads[0], task_threads[1]);
    EXPECT_EQ(replies.times_answered(0), 1);
    EXPECT_EQ(replies.times_answered(1), 1);
}

class ProgramTable : public ::testing::Test {
  protected:
    // The services get a recording event sink, the control flags and a callback that ignores its
    // int, and register_commands fills the table from them.
    ProgramTable()
        : services{InstallerConfig::built_in(), events, flags, [](int) {}}, table(tasks) {
        register_commands(table, services);
    }
    testing::RecordingEventSink events;
    InstallControlFlags flags;
    AppServices services;
    TaskThreads tasks;
    CommandTable table;
};

TEST_F(ProgramTable, CommandsThatReadTargetPathRefuseCallsWithoutIt) {
    for (auto const* name : {"check_disk_space", "check_if_installed", "abort_app", "launch_client",
                             "start_installation"}) {
        if (!table.contains(name))
            continue; // joins the table with its own subsystem
        auto const answer = dispatch_once(table, name, json::object());
        EXPECT_FALSE(answer.success) << name;
        EXPECT_EQ(answer.value, fmt::format("invalid args `targetPath` for command `{}`: command "
                                            "{} missing required key targetPath",
                                            name, name));
    }
}

TEST_F(ProgramTable, PauseAndResumeAnswerNullAndDriveTheFlag) {
    // Pausing twice keeps the flag set. Resume ignores a wrongly typed targetPath and clears the
    // flag, and resuming again leaves it clear, all without requesting an abort.
    EXPECT_EQ(dispatch_once(table, "pause_installation", json::object()).value, nullptr);
    EXPECT_TRUE(flags.paused.load());
    EXPECT_EQ(dispatch_once(table, "pause_installation", json::object()).value, nullptr);
    EXPECT_EQ(dispatch_once(table, "resume_installation", {{"targetPath", 1}}).value, nullptr);
    EXPECT_FALSE(flags.paused.load());
    EXPECT_EQ(dispatch_once(table, "resume_installation", json::object()).value, nullptr);
    EXPECT_FALSE(flags.paused.load());
    EXPECT_FALSE(flags.abort_requested.load());
}

TEST_F(ProgramTable, AbortWithoutTargetPathChangesNoFlag) {
    flags.paused.store(true);
    // A numeric targetPath fails argument reading before the command body runs, so paused stays
    // true and no abort is requested.
    auto const answer = dispatch_once(table, "abort_app", {{"targetPath", 7}});
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(flags.paused.load());
    EXPECT_FALSE(flags.abort_requested.load());
}

} // namespace
} // namespace zy
