/*
 * Decides, each time WebKit asks, whether a view may load an address. Returning FALSE leaves the
 * decision to WebKit's default, while TRUE says it was settled here, which in this code means
 * refused. Addresses outside the origin are ignored in the view, and a user's click may hand them
 * to the desktop instead.
 */
#include "platform/linux/webview/navigation_policy.h"

#include <string>

#include "platform/linux/desktop/external_uri.h"
#include "platform/linux/webview/page_origin.h"

namespace velunor::platform::linux_desktop {

namespace {

gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A missing address becomes an empty one, which is not within the origin and is therefore
    // refused.
    const std::string target = uri ? uri : "";
    const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(target)) {
        const char* current = webkit_web_view_get_uri(view);
        if (own_navigation_allowed(current ? current : "", target, link)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // Only a link the user clicked goes to the default program (anything but the web and mail
    // links is refused there); a script's navigation (location=, a meta refresh, a form) never
    // opens anything.
    const bool clicked = link && webkit_navigation_action_is_user_gesture(action);
    // An own address reaches this point only as a new-window request; it is dropped rather than
    // handed to another program.
    if (clicked && !is_own_uri(target)) open_external_uri(target);
    return TRUE;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void keep_on_own_origin(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
}

}  // namespace velunor::platform::linux_desktop
