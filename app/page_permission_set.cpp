#include "app/page_permission_set.h"

#include "shell/bridge/shell_operations.h"

namespace zy {

// Only what the shell offers of the granted areas; the confirmation box and every window
// operation that changes size or place are not granted.
PagePermissionSet PagePermissionSet::built_in() {
    using namespace shell_op;
    return PagePermissionSet({
        std::string(window_center),
        std::string(window_show),
        std::string(window_minimize),
        std::string(window_close),
        std::string(window_start_dragging),
        std::string(window_toggle_maximize),
        std::string(window_title),
        std::string(window_inner_size),
        std::string(window_is_decorated),
        std::string(event_listen),
        std::string(event_unlisten),
        std::string(event_emit),
        std::string(dialog_open),
        std::string(dialog_message),
        std::string(opener_open_url),
    });
}

bool PagePermissionSet::allows(std::string_view operation) const {
    return m_granted.find(operation) != m_granted.end();
}

} // namespace zy
