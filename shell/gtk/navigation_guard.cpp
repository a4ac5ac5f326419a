/*
 * Connects two WebKit signals to a view so that it stays on app pages. The policy handler allows
 * only navigation actions to app URIs and ignores everything else, and the create handler refuses
 * every new view.
 */
#include "shell/gtk/navigation_guard.h"

#include "shell/gtk/app_origin.h"

#include <webkit2/webkit2.h>

namespace zy {

namespace {

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves response decisions to WebKit's default, so only navigation and
    // new-window decisions are judged here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // New-window actions are ignored even for app URIs, as is any request without a URI. Returning
    // TRUE marks the decision as handled.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_app_uri(uri))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// `window.open` never reaches the policy decision; refusing here is what stops it.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

} // namespace

void guard_navigation(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
}

} // namespace zy
