/*
 * Registers the five query commands. `QueryAnswer` holds either the value or a `QueryError`, whose
 * text becomes the failure. Only the required-space query runs as a task; the others answer
 * inline.
 */
#include "app/command_entries.h"
#include "host/default_path_query.h"
#include "host/free_space_query.h"
#include "host/hardware_profile_query.h"
#include "host/installed_client_query.h"
#include "host/required_space_query.h"

namespace zy {

namespace {

// `T` must be convertible to JSON, since the held value becomes the success value.
template <typename T> CommandOutcome outcome_of(QueryAnswer<T> answer) {
    if (auto* error = std::get_if<QueryError>(&answer))
        return CommandOutcome::failure(std::move(error->text));
    return CommandOutcome::success(std::move(std::get<T>(answer)));
}

} // namespace

void register_query_commands(CommandTable& table, AppServices& services) {
    using Takes = CommandSpec::Takes;
    using Runs = CommandSpec::Runs;

    table.add({"get_default_path", Takes::Nothing, Runs::Inline, [&services](CommandCall const&) {
                   return CommandOutcome::success(get_default_path(services.config));
               }});
    table.add(
        {"get_required_space_dynamic", Takes::Nothing, Runs::Task, [&services](CommandCall const&) {
             return outcome_of(get_required_space_dynamic(services.config));
         }});
    table.add({"check_disk_space", Takes::TargetPath, Runs::Inline, [](CommandCall const& call) {
                   return outcome_of(check_disk_space(call.target_path));
               }});
    table.add({"check_if_installed", Takes::TargetPath, Runs::Inline, [](CommandCall const& call) {
                   return CommandOutcome::success(check_if_installed(call.target_path));
               }});
    table.add(
        {"check_hardware_profile", Takes::Nothing, Runs::Inline, [&services](CommandCall const&) {
             // The devserver's `--hardware` value, when given, answers instead of
             // `check_hardware_profile`; the product never sets it.
             if (services.hardware_profile_override)
                 return CommandOutcome::success(*services.hardware_profile_override);
             return CommandOutcome::success(check_hardware_profile());
         }});
}

} // namespace zy
