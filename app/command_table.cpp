/*
 * Keeps the commands by exact name and answers each call through the reply function it is given.
 * `dispatch` looks the name up, then either runs the command on the caller's thread or hands it to
 * `TaskThreads`. On both paths `run_command` first reads `targetPath` when the spec asks for it,
 * so an argument error becomes the reply and the command's `run` is never called. `add` takes no
 * lock, so both mains register every command before the first `dispatch`.
 */
#include "app/command_table.h"

#include <fmt/format.h>
#include <optional>
#include <stdexcept>

namespace zy {

namespace {

constexpr std::string_view target_path_key = "targetPath";

// Example: key `targetPath`, command `launch_client` and reason R give "invalid args `targetPath`
// for command `launch_client`: R".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Reads `targetPath`: its text, or the argument error that answers the call instead.
CommandOutcome read_target_path(std::string_view command, nlohmann::json const& args,
                                std::string& target_path) {
    // `find` is only called on an object; for any other JSON value, such as null, an array or a
    // string, the key counts as missing.
    auto const found = args.is_object() ? args.find(target_path_key) : args.end();
    if (!args.is_object() || found == args.end())
        return CommandOutcome::failure(invalid_args_text(
            target_path_key, command,
            fmt::format("command {} missing required key {}", command, target_path_key)));
    // A present value that is not a string, e.g. 42, is reported with its type and its dump:
    // "invalid type: number `42`, expected a string".
    if (!found->is_string())
        return CommandOutcome::failure(
            invalid_args_text(target_path_key, command,
                              fmt::format("invalid type: {} `{}`, expected a string",
                                          found->type_name(), found->dump())));
    target_path = found->get<std::string>();
    return CommandOutcome::success();
}

CommandOutcome run_command(CommandSpec const& command, nlohmann::json const& args) {
    CommandCall call;
    if (command.takes == CommandSpec::Takes::TargetPath) {
        if (auto read = read_target_path(command.name, args, call.target_path); !read.is_success())
            return read;
    }
    return command.run(call);
}

} // namespace

std::string command_not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

void CommandTable::add(CommandSpec command) {
    auto name = command.name;
    // A repeated name throws instead of replacing the first command. `name` is a copy taken before
    // `command` is moved into the map.
    if (!m_commands.emplace(std::move(name), std::move(command)).second)
        throw std::logic_error("command registered twice");
}

bool CommandTable::contains(std::string_view name) const {
    return m_commands.find(name) != m_commands.end();
}

void CommandTable::dispatch(std::string_view name, nlohmann::json const& args,
                            ReplyFn reply) const {
    auto const found = m_commands.find(name);
    if (found == m_commands.end()) {
        reply(CommandOutcome::failure(command_not_found_text(name)));
        return;
    }
    // `command` refers into the map, and std::map keeps element addresses stable, so a task thread
    // may hold it. `args` is captured by value, which copies the JSON for the thread.
    CommandSpec const& command = found->second;
    if (command.runs == CommandSpec::Runs::Inline) {
        reply(run_command(command, args));
        return;
    }
    // The task reads its argument itself, so a bad one is answered from the task too.
    m_tasks.start(
        [&command, args, reply = std::move(reply)] { reply(run_command(command, args)); });
}

} // namespace zy
