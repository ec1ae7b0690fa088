// The tray's item on a real session bus: a StatusNotifier host is told the item's name only
// once the bus has made that name the program's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/linux/glib_owner.h"
#include "platform/linux/tray/status_notifier.h"
#include "status_notifier_host.h"

namespace velunor::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

TrayConfig tray_config() {
    std::ifstream icon(VELUNOR_TRAY_ICON, std::ios::binary);
    return {.id = "velunor-test", .tooltip = "Velunor", .icon_png = {std::istreambuf_iterator<char>(icon), {}},
            .menu = {{"quit", "Sair"}}};
}

// The item the host was told of within `timeout`, running this thread's main loop meanwhile
// (the tray does its bus work there).
std::optional<std::string> registered_item(e2e::StatusNotifierHost& host, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (auto item = host.wait_for_item(20ms)) return item;
    }
    return std::nullopt;
}

// Another connection on the bus: its own unique name, and the names it asks for.
class OtherConnection {
public:
    OtherConnection() {
        g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        bus_ = adopt(g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }
    // The bus's answer to RequestName or ReleaseName (1: now the owner; 1: released).
    guint32 call(const char* method, const std::string& name) {
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            std::string_view(method) == "RequestName" ? g_variant_new("(su)", name.c_str(), 4u /* do not queue */)
                                                      : g_variant_new("(s)", name.c_str()),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        guint32 answer = 0;
        if (reply) g_variant_get(reply, "(u)", &answer);
        return answer;
    }

private:
    GObjectPtr<GDBusConnection> bus_;
};

std::string owner_of(const std::string& name) {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    const char* owner = "";
    if (reply) g_variant_get(reply, "(&s)", &owner);
    return owner;
}

std::string own_unique_name() {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return g_dbus_connection_get_unique_name(bus);
}

class TrayName : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
    const std::string name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
};

TEST_F(TrayName, TheHostIsToldTheItemsNameOnceTheBusHasMadeItOurs) {
    e2e::StatusNotifierHost host;
    auto tray = StatusNotifierTray::create(tray_config());
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_EQ(registered_item(host, 10s), name_);
    EXPECT_EQ(owner_of(name_), own_unique_name());
}

// The name holds the process id, which another process on the same bus (in another PID
// namespace) can have too: the host was told of the name all the same, and showed, and sent
// the user's clicks to, whoever owned it.
TEST_F(TrayName, ANameAnotherConnectionHoldsIsNotRegisteredUntilItIsOurs) {
    e2e::StatusNotifierHost host;
    OtherConnection other;
    ASSERT_EQ(other.call("RequestName", name_), 1u);
    auto tray = StatusNotifierTray::create(tray_config());
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_EQ(registered_item(host, 2s), std::nullopt);

    ASSERT_EQ(other.call("ReleaseName", name_), 1u);
    EXPECT_EQ(registered_item(host, 10s), name_);
    EXPECT_EQ(owner_of(name_), own_unique_name());
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
