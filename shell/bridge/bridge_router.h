#pragma once

#include "core/event_sink.h"
#include "shell/bridge/shell_operations.h"
#include "shell/shell_context.h"

#include <atomic>
#include <string>

namespace zy {

inline constexpr char const* acl_refusal_format = "Command {} not allowed by ACL";
inline constexpr char const* shell_operation_unknown_format = "Command {} not found";

std::string acl_refusal_text(std::string_view name);

// The native end of the bridge, shared by both transports: a call is either one of the
// shell's operations, which must pass the permission set, or one of the program's commands,
// which are always allowed.
class BridgeRouter {
  public:
    BridgeRouter(PermissionCheck permissions, CommandHandler commands, EventSink& events,
                 ShellOperations& operations);

    void route(std::string const& name, nlohmann::json const& args, AnswerFn answer);

  private:
    BridgeAnswer run_event_operation(std::string_view name, nlohmann::json const& args);

    PermissionCheck m_permissions;
    CommandHandler m_commands;
    EventSink& m_events;
    ShellOperations& m_operations;
    std::atomic<long long> m_next_listener_id{1};
};

} // namespace zy
