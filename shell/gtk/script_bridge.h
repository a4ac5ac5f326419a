#pragma once

#include "shell/bridge/bridge_router.h"

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace zy {

inline constexpr char const* script_message_handler = "appBridge";
inline constexpr char const* event_delivery_function = "__appBridgeDeliver";

// The native end of the page's calls in the window. A call is answered only when it comes
// from our page in our view and carries this launch's secret, which only the bridge script
// of the top frame knows; anything else gets no answer and changes nothing.
class ScriptBridge {
  public:
    ScriptBridge(BridgeRouter& router, std::string secret)
        : m_router(router), m_secret(std::move(secret)) {}

    // Injects the bridge script into our page's top frame and listens for its calls.
    void install(WebKitUserContentManager* manager, std::string const& window_label);
    void watch(WebKitWebView* view) { m_view = view; }

  private:
    static int on_message(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, void* self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    BridgeRouter& m_router;
    std::string m_secret;
    WebKitWebView* m_view = nullptr;
};

} // namespace zy
