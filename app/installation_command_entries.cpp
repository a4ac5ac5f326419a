#include "app/command_entries.h"
#include "pipeline/run/start_installation.h"

namespace zy {

void register_installation_commands(CommandTable& table, AppServices& services) {
    table.add({"start_installation", CommandSpec::Takes::TargetPath, CommandSpec::Runs::Task,
               [&services](CommandCall const& call) {
                   RunServices const run_services{services.events, services.flags,
                                                  services.config.durations, services.end_process};
                   RunReply reply = start_installation(call.target_path,
                                                       services.config.download_url, run_services);
                   if (!reply.succeeded)
                       return CommandOutcome::failure(std::move(reply.text));
                   return CommandOutcome::success(std::move(reply.text));
               }});
}

} // namespace zy
