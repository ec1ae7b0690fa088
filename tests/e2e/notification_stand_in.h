// A stand-in notification service for tests: owns org.freedesktop.Notifications on the test's
// private session bus, as a desktop without its own shell notifications offers it, records every
// Notify and emits ActionInvoked on request, the way a notification server does when the user
// clicks a notification.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velunor::e2e {

struct ShownNotification {
    std::uint32_t id = 0;          // the number the server gave it
    std::uint32_t replaces_id = 0;
    std::string app_name, summary, body;
    std::vector<std::string> actions;  // key, label, key, label, ...
};

class NotificationStandIn {
public:
    NotificationStandIn();  // the name is owned when this returns
    ~NotificationStandIn();
    NotificationStandIn(const NotificationStandIn&) = delete;
    NotificationStandIn& operator=(const NotificationStandIn&) = delete;

    // Every Notify so far, oldest first.
    std::vector<ShownNotification> shown();
    // Waits until `count` notifications have been shown; false after `timeout`.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Emits ActionInvoked(id, action) to the program that showed notification `id`.
    void invoke(std::uint32_t id, const std::string& action = "default");

    struct Shared;

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::thread thread_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace velunor::e2e
