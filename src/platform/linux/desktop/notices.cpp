/*
 * Links a notification to the program through one application action: sending stores the
 * conversation's number as the action's target, and the handler reads it back and passes it to the
 * callback. Both sides depend on the same action name and on the number being an int64.
 */
#include "platform/linux/desktop/notices.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kOpenAction = "open-conversation";

using OpenHandler = std::function<void(std::int64_t)>;

}  // namespace

void accept_notice_actions(GApplication* application, OpenHandler on_open) {
    GSimpleAction* action = g_simple_action_new(kOpenAction, G_VARIANT_TYPE_INT64);
    // The signal connection owns the heap copy of the callback and deletes it when the handler's
    // closure goes away.
    g_signal_connect_data(
        action, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
            (*static_cast<OpenHandler*>(data))(g_variant_get_int64(parameter));
        }),
        new OpenHandler(std::move(on_open)),
        +[](gpointer data, GClosure*) { delete static_cast<OpenHandler*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
}

void send_desktop_notice(GApplication* application, const Notice& notice) {
    g_autoptr(GNotification) shown = g_notification_new(notice.title.c_str());
    g_notification_set_body(shown, notice.body.c_str());
    // Notifications name application actions with the "app." prefix, while the action itself is
    // registered without it.
    g_notification_set_default_action_and_target_value(
        shown, (std::string("app.") + kOpenAction).c_str(), g_variant_new_int64(notice.conversation));
    g_application_send_notification(application, notice.id.c_str(), shown);
}

}  // namespace velunor::platform::linux_desktop
