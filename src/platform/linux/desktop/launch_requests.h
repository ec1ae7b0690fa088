// Starts of the program that ask the running instance for something ("velunor-desktop
// --quick-ask" while it runs, or a plain second start). The single-instance guard
// (GApplication) carries each to the instance that runs as the activation of one application
// action, "launch", with the action asked for and the token the launcher handed the start (a
// startup-notification id on X11, an xdg-activation token on Wayland), which the window it
// raises needs to be given the focus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/activation.h"

namespace velunor::platform::linux_desktop {

struct LaunchRequest {
    std::string action;  // empty: a plain second start
    Activation activation;
};

// What the launcher left in this process's environment, read before GTK opens the display
// (GTK takes DESKTOP_STARTUP_ID out of the environment).
struct LauncherTokens {
    std::string startup_id;        // DESKTOP_STARTUP_ID
    std::string activation_token;  // XDG_ACTIVATION_TOKEN
    static LauncherTokens from_environment();
    // The one the display's window system understands.
    std::string for_display(bool wayland) const;
};

// In the running instance: answers every "launch" activation with `on_launch`. Call before the
// application registers.
void accept_launch_requests(GApplication* application, std::function<void(const LaunchRequest&)> on_launch);

// In a second instance (registered, remote): hands the request to the running instance.
void send_launch_request(GApplication* application, const LaunchRequest& request);

}  // namespace velunor::platform::linux_desktop
