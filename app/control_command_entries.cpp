/*
 * Registers four inline commands. Pausing and resuming only set the shared `InstallControlFlags`.
 * Aborting also receives the configured grace duration and the process-ending hook. Launching
 * hands `targetPath` to `launch_client`, whose optional error text becomes the failure.
 */
#include "app/command_entries.h"
#include "host/control_commands.h"

namespace zy {

void register_control_commands(CommandTable& table, AppServices& services) {
    using Takes = CommandSpec::Takes;
    using Runs = CommandSpec::Runs;

    // Both calls only touch the flags, so they run inline and answer before `dispatch` returns.
    table.add({"pause_installation", Takes::Nothing, Runs::Inline, [&services](CommandCall const&) {
                   pause_installation(services.flags);
                   return CommandOutcome::success();
               }});
    table.add(
        {"resume_installation", Takes::Nothing, Runs::Inline, [&services](CommandCall const&) {
             resume_installation(services.flags);
             return CommandOutcome::success();
         }});
    // `targetPath` is required although unused: without it the abort does not happen.
    table.add({"abort_app", Takes::TargetPath, Runs::Inline,
               [&services](CommandCall const&) -> CommandOutcome {
                   abort_app(services.flags, services.config.durations.abort_grace,
                             services.end_process);
               }});
    // An empty optional from `launch_client` means success with a null value.
    table.add({"launch_client", Takes::TargetPath, Runs::Inline, [](CommandCall const& call) {
                   if (auto error = launch_client(call.target_path))
                       return CommandOutcome::failure(std::move(*error));
                   return CommandOutcome::success();
               }});
}

} // namespace zy
