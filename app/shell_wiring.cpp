/*
 * Adapts the three parts to the shell's callback types by capturing each by reference.
 * `command_handler` also converts every `CommandOutcome` into a `BridgeAnswer`, with the error
 * text as a JSON string on failure.
 */
#include "app/shell_wiring.h"

namespace zy {

PageLookup page_lookup(PageAssetTable const& table) {
    return [&table](std::string_view path) { return table.find(path); };
}

PermissionCheck permission_check(PagePermissionSet const& permissions) {
    return [&permissions](std::string_view operation) { return permissions.allows(operation); };
}

CommandHandler command_handler(CommandTable const& table) {
    return [&table](std::string const& name, nlohmann::json const& args, AnswerFn answer) {
        table.dispatch(name, args, [answer = std::move(answer)](CommandOutcome outcome) {
            answer(BridgeAnswer{outcome.is_success(), outcome.value()});
        });
    };
}

} // namespace zy
