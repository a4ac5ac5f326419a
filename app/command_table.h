#pragma once

#include "app/command_outcome.h"
#include "app/task_threads.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zy {

using ReplyFn = std::function<void(CommandOutcome)>;

// What a command receives: the `targetPath` text when it takes one.
struct CommandCall {
    std::string target_path;
};

struct CommandSpec {
    enum class Takes { Nothing, TargetPath };
    // Inline commands answer on the caller's thread before `dispatch` returns; task commands
    // run on a thread of their own and answer when they end.
    enum class Runs { Inline, Task };

    std::string name;
    Takes takes = Takes::Nothing;
    Runs runs = Runs::Inline;
    std::function<CommandOutcome(CommandCall const&)> run;
};

// Routes the page's calls by exact name to the commands registered here, reads their one
// argument and answers every call exactly once (except the calls that end the process).
class CommandTable {
  public:
    explicit CommandTable(TaskThreads& tasks) : m_tasks(tasks) {}

    void add(CommandSpec spec);
    bool contains(std::string_view name) const;

    void dispatch(std::string_view name, nlohmann::json const& args, ReplyFn reply) const;

  private:
    TaskThreads& m_tasks;
    std::map<std::string, CommandSpec, std::less<>> m_commands;
};

std::string command_not_found_text(std::string_view name);

} // namespace zy
