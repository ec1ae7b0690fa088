/*
 * Runs a small D-Bus service on a background thread so a test can see what a program sends as
 * notifications and answer it. The constructor starts the thread, which connects to the session
 * bus, exports the object, requests the name and then runs a main loop. Incoming calls are handled
 * on that loop and recorded in the Shared state under its mutex, while the test reads copies,
 * waits on the condition variable or emits a signal from its own thread. The destructor stops the
 * loop and joins the thread before releasing the GLib objects.
 */
#include "notification_stand_in.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace velunor::e2e {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)xml";

}  // namespace

// Reached from the loop thread and the test thread, so every field is used under the mutex. The
// one condition variable serves two waits, for the name and for the number of records, so each
// waiter tests its own predicate.
struct NotificationStandIn::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool owned = false;
    // Starts at 1 because a replaces_id of 0 means "not a replacement", so 0 cannot serve as an
    // id.
    std::uint32_t next_id = 1;
    std::vector<ShownNotification> shown;
    // Maps a notification id to the unique bus name of its latest sender, which is where invoke()
    // directs the signal.
    std::map<std::uint32_t, std::string> senders;
};

namespace {

void handle_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& shared = *static_cast<NotificationStandIn::Shared*>(data);
    const std::string name = method;
    if (name == "Notify") {
        ShownNotification n;
        const gchar *app = nullptr, *summary = nullptr, *body = nullptr;
        g_autoptr(GVariant) actions = nullptr;
        // The "&s" strings point into parameters and are copied into n below. "@as" hands over a
        // new reference that g_autoptr releases. The null targets skip the icon, the hints and the
        // timeout.
        g_variant_get(parameters, "(&su&s&s&s@asa{sv}i)", &app, &n.replaces_id, nullptr, &summary, &body, &actions,
                      nullptr, nullptr);
        n.app_name = app;
        n.summary = summary;
        n.body = body;
        for (gsize i = 0; i < g_variant_n_children(actions); ++i) {
            const gchar* text = nullptr;
            g_variant_get_child(actions, i, "&s", &text);
            n.actions.emplace_back(text);
        }
        {
            std::lock_guard lock(shared.mutex);
            // The first Notify with replaces_id 0 gets id 1 and the next gets 2. A Notify with
            // replaces_id 1 keeps id 1 and leaves the counter alone, yet is still appended, so
            // shown can hold several entries with one id.
            n.id = n.replaces_id != 0 ? n.replaces_id : shared.next_id++;
            shared.senders[n.id] = sender;
            shared.shown.push_back(n);
        }
        // Waiters wake before the reply is sent, so the record already exists when the caller
        // learns its id.
        shared.changed.notify_all();
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    }
    if (name == "GetCapabilities") {
        const gchar* caps[] = {"actions", "body", nullptr};
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    }
    if (name == "GetServerInformation") {
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
    }
    // A null value sends an empty reply. The recorded entry stays in shown.
    if (name == "CloseNotification") return g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

const GDBusInterfaceVTable kVtable = {handle_method, nullptr, nullptr, {}};

}  // namespace

NotificationStandIn::NotificationStandIn() : shared_(std::make_unique<Shared>()) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) throw std::runtime_error("no session bus");
    thread_ = std::thread([this, address = std::string(address)] {
        // Must come before the registrations below, since GDBus delivers method calls and name
        // callbacks to the context that is the thread default when they are registered.
        g_main_context_push_thread_default(context_);
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // The object is exported before the name is requested, so a client that sees the name
        // appear can call it at once.
        const guint object =
            g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &kVtable, shared_.get(), nullptr, nullptr);
        const guint name_id = g_bus_own_name_on_connection(
            bus_, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) {
                auto* shared = static_cast<Shared*>(data);
                {
                    std::lock_guard lock(shared->mutex);
                    shared->owned = true;
                }
                shared->changed.notify_all();
            },
            nullptr, shared_.get(), nullptr);
        g_main_loop_run(loop_);
        // The name is given up before the object goes away, and the flush pushes out the queued
        // messages before the thread ends.
        g_bus_unown_name(name_id);
        g_dbus_connection_unregister_object(bus_, object);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        g_main_context_pop_thread_default(context_);
    });
    // The predicate is tested before sleeping, so a name acquired earlier is not missed. The flag
    // is set by a callback from the running loop, so a normal return also means the loop has
    // started.
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared_->owned; })) {
        throw std::runtime_error("could not own org.freedesktop.Notifications");
    }
}

NotificationStandIn::~NotificationStandIn() {
    // Queues the quit on the loop's own context, so it runs on the loop thread between other
    // callbacks.
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop_);
    // The thread still uses the connection, the loop and the context during its teardown, so they
    // are released only after the join.
    thread_.join();
    if (bus_) g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<ShownNotification> NotificationStandIn::shown() {
    std::lock_guard lock(shared_->mutex);
    return shared_->shown;
}

bool NotificationStandIn::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // Counts records, not distinct ids, so a replacement counts too. Returns at once if enough
    // have already arrived.
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->shown.size() >= count; });
}

void NotificationStandIn::invoke(std::uint32_t id, const std::string& action) {
    std::string sender;
    {
        std::lock_guard lock(shared_->mutex);
        sender = shared_->senders[id];
    }
    // Sent to the recorded sender alone, not broadcast, and with the mutex already released. The
    // flush below writes the signal out before returning to the test.
    g_dbus_connection_emit_signal(bus_, sender.c_str(), kPath, kName, "ActionInvoked",
                                  g_variant_new("(us)", id, action.c_str()), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

}  // namespace velunor::e2e
