// A stand-in desktop portal for tests: owns org.freedesktop.portal.Desktop on the test's private
// session bus and implements the documented GlobalShortcuts interface (sessions, one bind per
// session, Request objects answered with Response, the Session's Close) and the host registry's
// Register. It records what the program asked for, refuses a bind when told to, and emits
// Activated and Deactivated on request, the way a portal does when the user presses the
// shortcut.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velunor::e2e {

struct PortalBinding {
    std::string session;
    std::string id;
    std::string description;
    std::string preferred_trigger;
    bool closed = false;  // its session was closed
};

class PortalStandIn {
public:
    PortalStandIn();  // the portal's name is owned when this returns
    ~PortalStandIn();
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    // Every shortcut bound so far, oldest first.
    std::vector<PortalBinding> bindings();
    // Waits until `count` shortcuts have been bound; false after `timeout`.
    bool wait_for_bindings(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The application id the program registered with, if it did.
    std::optional<std::string> registered_app_id();

    // The next BindShortcuts ends with this Response code (1 cancelled, 2 other) instead of 0.
    void refuse_next_bind(unsigned response = 2);
    // Emits Activated (then Deactivated) for the shortcut of the newest open session, handing
    // over `token` as the activation token when it is not empty. False when nothing is bound.
    bool press(const std::string& token = "");

    struct Shared;

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint name_id_ = 0;
    std::vector<guint> objects_;
    std::thread thread_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace velunor::e2e
