#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zy {

// The texts of the page-side scripts, built into the program.
namespace embedded {
extern std::string_view const bridge_js;
extern std::string_view const window_drag_js;
extern std::string_view const link_opener_js;
extern std::string_view const dialog_overrides_js;
extern std::string_view const transport_webkit_js;
extern std::string_view const transport_http_js;
} // namespace embedded

enum class BridgeTransport { WebKit, Http };

// The one script that gives the page its bridge, for the transport that carries it. `config`
// holds what the transport's part needs (always `label`, the window's label).
std::string compose_page_script(BridgeTransport transport, nlohmann::json const& config);

} // namespace zy
