#include "shell/bridge/page_script.h"

namespace zy {

std::string compose_page_script(BridgeTransport transport, nlohmann::json const& config) {
    // One closure holds everything, so nothing but `appBridge` (and the transport's delivery
    // function) becomes visible to the page.
    std::string script = "(function () {\n'use strict';\nconst config = ";
    script += config.dump();
    script += ";\n";
    script += transport == BridgeTransport::WebKit ? embedded::transport_webkit_js
                                                   : embedded::transport_http_js;
    for (auto part : {embedded::bridge_js, embedded::window_drag_js, embedded::link_opener_js,
                      embedded::dialog_overrides_js}) {
        script += '\n';
        script += part;
    }
    script += "\n})();\n";
    return script;
}

} // namespace zy
