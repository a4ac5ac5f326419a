/*
 * Tests how BridgeRouter sorts calls from the page. Each Router test builds a router from four
 * things: a permission check over the built-in PagePermissionSet, a command handler that records
 * names, a recording event sink and RecordingOperations. The tests then drive it through call.
 * Dotted names outside the set get an ACL refusal and reach nothing. Granted window, dialog and
 * opener names reach the operations in call order. Plain names, even unknown ones, reach the
 * command handler. Event names hand out listener identities and send emitted events to the sink.
 */
#include "app/page_permission_set.h"
#include "shell/bridge/bridge_router.h"
#include "tests/support/recording_event_sink.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace zy {
namespace {

using nlohmann::json;

// Records what reaches the transport and the program.
struct RecordingOperations final : ShellOperations {
    // Names in the order run received them, so tests can check both what was forwarded and its
    // order.
    std::vector<std::string> names;
    void run(std::string_view name, json const&, AnswerFn answer) override {
        names.emplace_back(name);
        // Answers at once, inside run, so call in the fixture sees exactly one answer before route
        // returns.
        answer(BridgeAnswer::success("done"));
    }
};

class Router : public ::testing::Test {
  protected:
    // Captures by reference, so the router must answer before route returns. A missing answer
    // leaves times at 0 and returns the "no answer" failure. A double answer makes times 2. Both
    // fail the EXPECT with the call's name.
    BridgeAnswer call(std::string const& name, json const& args = json::object()) {
        std::optional<BridgeAnswer> answer;
        int times = 0;
        router.route(name, args, [&](BridgeAnswer a) {
            ++times;
            answer = std::move(a);
        });
        EXPECT_EQ(times, 1) << name;
        return answer.value_or(BridgeAnswer::failure("no answer"));
    }

    // Members initialise in declaration order, so permissions and commands exist before router,
    // whose lambdas reach them through this.
    PagePermissionSet permissions = PagePermissionSet::built_in();
    testing::RecordingEventSink events;
    RecordingOperations operations;
    std::vector<std::string> commands;
    // The permission check asks permissions for each name. The command lambda records the name and
    // answers "command", which marks the command path in answers.
    BridgeRouter router{[this](std::string_view name) { return permissions.allows(name); },
                        [this](std::string const& name, json const&, AnswerFn answer) {
                            commands.push_back(name);
                            answer(BridgeAnswer::success("command"));
                        },
                        events, operations};
};

TEST_F(Router, RefusesOperationsOutsideThePermissionSetAndDoesNothing) {
    // The list includes near misses of granted names, such as event.listen.extra and the _x
    // suffix. These show the check matches whole names, not prefixes.
    for (auto const* name : {"dialog.confirm", "dialog.ask", "window.set_size",
                             "window.set_position", "window.set_resizable", "window.maximize",
                             "webview.internal_toggle_devtools_x", "event.listen.extra"}) {
        auto const answer = call(name);
        EXPECT_FALSE(answer.ok) << name;
        // The refusal text repeats the exact name, for example "Command dialog.ask not allowed by
        // ACL".
        EXPECT_EQ(answer.value, fmt::format("Command {} not allowed by ACL", name));
    }
    // A refusal must have no side effect on any of the three outlets.
    EXPECT_THAT(operations.names, ::testing::IsEmpty());
    EXPECT_THAT(commands, ::testing::IsEmpty());
    EXPECT_THAT(events.events(), ::testing::IsEmpty());
}

TEST_F(Router, HandsGrantedWindowAndDialogOperationsToTheTransport) {
    for (auto const* name : {"window.center", "window.show", "window.minimize", "window.close",
                             "window.start_dragging", "window.toggle_maximize", "dialog.open",
                             "dialog.message", "opener.open_url"})
        EXPECT_TRUE(call(name).ok) << name;
    // ElementsAre checks both that every granted name was forwarded and that it kept its call
    // order.
    EXPECT_THAT(operations.names,
                ::testing::ElementsAre("window.center", "window.show", "window.minimize",
                                       "window.close", "window.start_dragging",
                                       "window.toggle_maximize", "dialog.open", "dialog.message",
                                       "opener.open_url"));
}

TEST_F(Router, ProgramCommandsAreAlwaysAllowedAndGoToTheCommandHandler) {
    EXPECT_EQ(call("start_installation").value, "command");
    // An unknown plain name is not refused. It is handed on like a known command.
    EXPECT_EQ(call("no_such_command").value, "command");
    EXPECT_THAT(commands, ::testing::ElementsAre("start_installation", "no_such_command"));
}

TEST_F(Router, ListeningHandsOutDistinctIdentitiesAndEmittingReachesTheSink) {
    auto const first = call("event.listen", {{"event", "install-progress"}});
    auto const second = call("event.listen", {{"event", "install-progress"}});
    ASSERT_TRUE(first.ok && second.ok);
    // Two listens on the same event must not share an identity, so unlisten can remove exactly
    // one.
    EXPECT_NE(first.value, second.value);
    EXPECT_TRUE(call("event.unlisten", {{"event", "install-progress"}, {"id", first.value}}).ok);

    EXPECT_TRUE(call("event.emit", {{"event", "custom"}, {"payload", {{"n", 1}}}}).ok);
    // Listen and unlisten put nothing into the sink, so the emitted event is its only entry.
    ASSERT_EQ(events.events().size(), 1u);
    EXPECT_EQ(events.events()[0].name, "custom");
    EXPECT_EQ(events.events()[0].payload(), json({{"n", 1}}));
}

TEST_F(Router, EventOperationsWithoutAnEventNameAnswerTheArgumentError) {
    struct Case {
        json args;
        std::string reason;
    };
    // Each case expects the same prefix, with the reason from the argument check appended.
    for (auto const& [args, reason] : std::vector<Case>{
             {json::object(), "command event.listen missing required key event"},
             {json(nullptr), "command event.listen missing required key event"},
             {{{"event", 7}}, "invalid type: number `7`, expected a string"},
         }) {
        auto const answer = call("event.listen", args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value,
                  fmt::format("invalid args `event` for command `event.listen`: {}", reason));
    }
}

} // namespace
} // namespace zy
