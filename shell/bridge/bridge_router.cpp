/*
 * Routes each page call by its name. Names without a dot go straight to the program's command
 * handler. Dotted names must first pass the permission check, and then go either to the event
 * operations handled here or to the transport's ShellOperations. The event operations only hand
 * out listener numbers and pass emitted payloads on to the EventSink. Refusals and unknown names
 * answer with failure texts built from the header's format strings.
 */
#include "shell/bridge/bridge_router.h"

#include "shell/bridge/argument_reading.h"

#include <fmt/format.h>

namespace zy {

// A dot anywhere counts, so "window.show" is a shell operation and a plain name like "save" is a
// program command.
bool is_shell_operation(std::string_view name) {
    return name.find('.') != std::string_view::npos;
}

std::string acl_refusal_text(std::string_view name) {
    return fmt::format(fmt::runtime(acl_refusal_format), name);
}

BridgeRouter::BridgeRouter(PermissionCheck permissions, CommandHandler commands, EventSink& events,
                           ShellOperations& operations)
    : m_permissions(std::move(permissions)), m_commands(std::move(commands)), m_events(events),
      m_operations(operations) {}

void BridgeRouter::route(std::string const& name, nlohmann::json const& args, AnswerFn answer) {
    if (!is_shell_operation(name)) {
        m_commands(name, args, std::move(answer));
        return;
    }
    // The check comes before the event branch, so event.listen and event.emit are refused too when
    // the permission set lacks them.
    if (!m_permissions(name)) {
        answer(BridgeAnswer::failure(acl_refusal_text(name)));
        return;
    }
    if (name.starts_with("event.")) {
        answer(run_event_operation(name, args));
        return;
    }
    m_operations.run(name, args, std::move(answer));
}

// Listening is kept by the page's script itself (every event reaches it); the native end
// only hands out the identities and carries what the page emits.
BridgeAnswer BridgeRouter::run_event_operation(std::string_view name, nlohmann::json const& args) {
    // Every event operation needs the text argument `event`, even unlisten, which otherwise
    // ignores it.
    auto event = read_text_argument(name, args, "event");
    if (auto* refusal = std::get_if<BridgeAnswer>(&event))
        return *refusal;
    auto const& event_name = std::get<std::string>(event);
    // Identities start at 1 and grow by one per listen, atomically across both transports'
    // threads; unlisten keeps no record to remove.
    if (name == shell_op::event_listen)
        return BridgeAnswer::success(m_next_listener_id.fetch_add(1));
    if (name == shell_op::event_unlisten)
        return BridgeAnswer::success();
    if (name == shell_op::event_emit) {
        // A missing payload is sent as JSON null, and invalid UTF-8 in strings is replaced during
        // the dump instead of throwing.
        auto const payload = args.contains("payload") ? args["payload"] : nlohmann::json();
        m_events.emit(event_name,
                      payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return BridgeAnswer::success();
    }
    // Any other event name ends here; for example "event.once" answers "Command event.once not
    // found".
    return BridgeAnswer::failure(fmt::format(fmt::runtime(shell_operation_unknown_format), name));
}

} // namespace zy
