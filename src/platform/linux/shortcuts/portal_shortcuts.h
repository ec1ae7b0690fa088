// The global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts on
// the session bus), for window systems where a program cannot grab keys itself (Wayland).
//
// Each registration creates a session of its own and binds the one shortcut in it with the
// shortcut as its preferred trigger: the portal binds a session's shortcuts once only, so
// giving up the shortcut closes its session. The portal may ask the user first and may bind
// another trigger than the one asked for; what it binds is the user's choice and is not
// reported back. Main loop only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/activation.h"
#include "platform/shortcut.h"

namespace velunor::platform::linux_desktop {

class PortalShortcuts {
public:
    // Nothing once the shortcut is bound, else why it is not (Portuguese, for the user).
    using Done = std::function<void(std::optional<std::string> refusal)>;

    // `app_id` names the program to the portal (the basename of its desktop entry);
    // `description` tells the user what the shortcut does. `on_event` runs on the main loop for
    // every activation (pressed) and deactivation (released), with the activation token the
    // portal hands over, if any.
    PortalShortcuts(std::string app_id, std::string description,
                    std::function<void(ShortcutState, const Activation&)> on_event);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Asks the portal for the shortcut; `done` runs later on the main loop, once. A request
    // still waiting for the portal when unregister_all is called ends with a refusal.
    void register_shortcut(const Shortcut& shortcut, Done done);
    // Gives up the shortcut (and any request still waiting). Never fails: a portal that has
    // gone away holds nothing of this program's any more.
    std::optional<std::string> unregister_all();

    struct Pending;

private:
    // The portal's connection, opened on first use; an error text when there is none.
    std::optional<std::string> connect();
    // A new token for the next call's Request, whose object path `pending` then waits on.
    std::string new_request(Pending& pending);
    void create_session(std::shared_ptr<Pending> pending);
    void bind(std::shared_ptr<Pending> pending, const std::string& session);
    void finish(const std::shared_ptr<Pending>& pending, std::optional<std::string> refusal);
    static void on_response(GDBusConnection*, const char*, const char* path, const char*, const char*,
                            GVariant* parameters, gpointer self);
    static void on_activation(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                              GVariant* parameters, gpointer self);

    std::string app_id_;
    std::string description_;
    std::function<void(ShortcutState, const Activation&)> on_event_;
    GDBusConnection* bus_ = nullptr;  // owned; a connection of its own, see connect()
    guint response_subscription_ = 0, activation_subscription_ = 0;
    unsigned next_token_ = 0;
    std::shared_ptr<Pending> pending_;  // the request waiting for the portal, if any
    std::string session_;               // the session that holds the shortcut, if any
};

}  // namespace velunor::platform::linux_desktop
