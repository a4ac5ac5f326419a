/*
 * Injects the bridge script into the top frame of app pages and receives the page's script
 * messages that expect a reply. handle checks, in order, that a view is being watched, that the
 * message is an object, that the view shows an app URI, that the secret matches and that a command
 * name is present. Only then does it route the call and keep the reply open until the router
 * answers. The answer may arrive on any thread, so it is moved to the main loop before it is
 * written back.
 */
#include "shell/gtk/script_bridge.h"

#include "shell/bridge/bridge_token.h"
#include "shell/bridge/page_script.h"
#include "shell/gtk/app_origin.h"
#include "shell/gtk/main_loop.h"

#include <webkit2/webkit2.h>

namespace zy {

namespace {

// A text property of a script object, or nothing.
std::optional<std::string> text_property(JSCValue* object, char const* name) {
    // The property value is unreffed on every path, and any non-string value, including undefined,
    // gives an empty optional.
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    g_object_unref(value);
    return text;
}

// Missing, undefined or null args become an empty object, and so does text that fails to parse,
// because parse with exceptions off returns a discarded value.
nlohmann::json json_property(JSCValue* object, char const* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    nlohmann::json parsed = nlohmann::json::object();
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        if (char* text = jsc_value_to_json(value, 0)) {
            parsed = nlohmann::json::parse(text, nullptr, false);
            g_free(text);
        }
    }
    g_object_unref(value);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

// The answer is wrapped as {"ok": value} or {"err": value}, and dump replaces invalid UTF-8 in
// strings instead of throwing.
std::string answer_text(BridgeAnswer const& answer) {
    nlohmann::json body;
    body[answer.ok ? "ok" : "err"] = answer.value;
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void ScriptBridge::install(WebKitUserContentManager* manager, std::string const& window_label) {
    auto const script =
        compose_page_script(BridgeTransport::WebKit, {{"label", window_label},
                                                      {"handler", script_message_handler},
                                                      {"deliveryFunction", event_delivery_function},
                                                      {"secret", m_secret}});
    // The allow list limits injection to URIs matching app_uri_allow_list, so pages at other URIs
    // are not given the script or its secret.
    char const* allow_list[] = {app_uri_allow_list, nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, script_message_handler, nullptr);
    g_signal_connect(
        manager,
        (std::string("script-message-with-reply-received::") + script_message_handler).c_str(),
        G_CALLBACK(&ScriptBridge::on_message), this);
}

int ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, void* self) {
    static_cast<ScriptBridge*>(self)->handle(message, reply);
    // Always returns TRUE, taking the message as handled whether or not handle answers it.
    return TRUE;
}

void ScriptBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    if (m_view == nullptr || !jsc_value_is_object(message))
        return;
    char const* shown = webkit_web_view_get_uri(m_view);
    if (shown == nullptr || !is_app_uri(shown))
        return;
    auto const secret = text_property(message, "secret");
    if (!secret || !token_matches(*secret, m_secret))
        return;
    auto const name = text_property(message, "cmd");
    if (!name)
        return;

    // The reply and the JS context are referenced here and released only after the answer is
    // written on the main loop, so both outlive a command that answers asynchronously.
    webkit_script_message_reply_ref(reply);
    JSCContext* context = jsc_value_get_context(message);
    g_object_ref(context);
    m_router.route(*name, json_property(message, "args"), [reply, context](BridgeAnswer answer) {
        // The answer text is built on the answering thread and captured by value; only the JSC and
        // reply calls run on the main loop.
        run_on_main([reply, context, text = answer_text(answer)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
}

} // namespace zy
