// A small StatusNotifier host for tests: owns org.kde.StatusNotifierWatcher on the session bus,
// takes the registration of the program's tray item, and drives the item the way a panel does
// (Activate for a left click, the dbusmenu layout and its "clicked" events for the menu).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velunor::e2e {

struct MenuEntry {
    int id = 0;
    std::string type;   // "separator" or empty for a plain item
    std::string label;
};

class StatusNotifierHost {
public:
    StatusNotifierHost();  // the watcher's name is owned when this returns
    ~StatusNotifierHost();

    // The bus name of the first item that registered, waiting up to `timeout`.
    std::optional<std::string> wait_for_item(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    void activate();
    std::vector<MenuEntry> menu();
    // Sends "clicked" to the menu entry with this label, with the click's display server time
    // (0: none known); false when there is none.
    bool click(const std::string& label, std::uint32_t timestamp = 0);
    // A property of the item, or null.
    GVariant* item_property(const char* name);

private:
    void run();
    GDBusConnection* bus() const { return bus_; }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint object_id_ = 0, name_id_ = 0;
    std::thread thread_;
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace velunor::e2e
