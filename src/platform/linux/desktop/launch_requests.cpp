/*
 * Carries a start's request between processes as one parameterised GAction. The second process
 * packs the action and the token into an "(ss)" variant and activates it on its remote
 * application; the handler in the running one unpacks the pair and calls the callback. Both ends
 * share the action name and the variant type, so a change to either has to be made in both.
 */
#include "platform/linux/desktop/launch_requests.h"

#include <cstdlib>

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kLaunchAction = "launch";

// An unset variable and an empty one both come back as "", which for_display() relies on when it
// tests for a missing token.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

LauncherTokens LauncherTokens::from_environment() {
    return {environment("DESKTOP_STARTUP_ID"), environment("XDG_ACTIVATION_TOKEN")};
}

std::string LauncherTokens::for_display(bool wayland) const {
    // Some Wayland launchers still hand the token over as DESKTOP_STARTUP_ID.
    if (wayland) return activation_token.empty() ? startup_id : activation_token;
    return startup_id;
}

void accept_launch_requests(GApplication* application, std::function<void(const LaunchRequest&)> on_launch) {
    GSimpleAction* action = g_simple_action_new(kLaunchAction, G_VARIANT_TYPE("(ss)"));
    g_signal_connect_data(
        action, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
            LaunchRequest request;
            const gchar* name = nullptr;
            const gchar* token = nullptr;
            // "&s" lends pointers into the variant instead of copying, so both strings are copied
            // into the request while the parameter is still alive.
            g_variant_get(parameter, "(&s&s)", &name, &token);
            request.action = name;
            request.activation.token = token;
            (*static_cast<std::function<void(const LaunchRequest&)>*>(data))(request);
        }),
        new std::function<void(const LaunchRequest&)>(std::move(on_launch)),
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void(const LaunchRequest&)>*>(data); },
        GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    // The action map holds its own reference, so the one from g_simple_action_new is given up
    // here.
    g_object_unref(action);
}

void send_launch_request(GApplication* application, const LaunchRequest& request) {
    g_action_group_activate_action(G_ACTION_GROUP(application), kLaunchAction,
                                   g_variant_new("(ss)", request.action.c_str(), request.activation.token.c_str()));
    // The request is on its way once written: this process ends right after.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
}

}  // namespace velunor::platform::linux_desktop
