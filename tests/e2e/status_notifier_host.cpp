/*
 * Plays the desktop's tray on the session bus: it owns the watcher name, records the items that
 * register, and lets a test read an item's properties, activate it and click its menu. A thread
 * with its own main context serves the bus callbacks, while the test's thread blocks on a
 * condition variable or in synchronous calls over the same connection. The constructor returns
 * only once the name is owned, so a program started afterwards finds the watcher. Methods that
 * talk to the item first wait for one to register and address the first that did.
 */
#include "status_notifier_host.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace velunor::e2e {

namespace {

// GDBus checks incoming calls against this description before the handlers run, so they see only
// declared members with matching argument types.
constexpr const char* kWatcher = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

}  // namespace

// State shared by the bus thread and the test's thread. The mutex guards `items` and `owned`, and
// `changed` is notified after either changes. Items are kept in order of registration, never
// removed, and repeated if one registers twice.
struct StatusNotifierHost::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> items;
    bool owned = false;
};

StatusNotifierHost::StatusNotifierHost() : shared_(std::make_unique<Shared>()) {
    // A separate context lets callbacks run while the test's thread is blocked.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) throw std::runtime_error("no session bus");
    thread_ = std::thread([this, address = std::string(address)] {
        // Must precede the registrations below: GDBus delivers their callbacks to the context that
        // is thread-default at that moment. Without it they would go to the global default
        // context, which this thread does not run, and `owned` would stay false.
        g_main_context_push_thread_default(context_);
        // A connection of its own, not the process's shared one. The message bus flag makes GDBus
        // obtain a unique name, without which no well-known name can be owned.
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kWatcher, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<StatusNotifierHost*>(data);
                if (std::string(method) == "RegisterStatusNotifierItem") {
                    const gchar* service = nullptr;
                    // `&s` borrows the string from the parameters, hence the copy in `name`. A
                    // call from ":1.42" with "/StatusNotifierItem" stores ":1.42", while
                    // "org.example.Item" is stored as given.
                    g_variant_get(parameters, "(&s)", &service);
                    // A service given as a path belongs to the sender.
                    const std::string name = service[0] == '/' ? sender : service;
                    {
                        std::lock_guard lock(self->shared_->mutex);
                        self->shared_->items.push_back(name);
                    }
                    self->shared_->changed.notify_all();
                    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                                  g_variant_new("(s)", name.c_str()), nullptr);
                }
                // Reached by both methods: registering a host stores nothing but still needs its
                // empty reply, or the caller would wait until its timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                gpointer data) -> GVariant* {
                auto* self = static_cast<StatusNotifierHost*>(data);
                const std::string name = property;
                if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
                if (name == "ProtocolVersion") return g_variant_new_int32(0);
                // The only declared property left is the list of items, read under the lock
                // because the test's thread reads it too.
                std::lock_guard lock(self->shared_->mutex);
                GVariantBuilder items;
                g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
                for (const auto& item : self->shared_->items) g_variant_builder_add(&items, "s", item.c_str());
                return g_variant_builder_end(&items);
            },
            nullptr,
            {},
        };
        // The object is registered before the name is requested, so a client that sees the name
        // appear can call it at once.
        object_id_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
        // If another process holds the name, this request is queued and the callback does not run,
        // so the constructor's wait runs out.
        name_id_ = g_bus_own_name_on_connection(
            bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) {
                auto* self = static_cast<StatusNotifierHost*>(data);
                {
                    std::lock_guard lock(self->shared_->mutex);
                    self->shared_->owned = true;
                }
                self->shared_->changed.notify_all();
            },
            nullptr, this, nullptr);
        // Blocks until the destructor quits the loop; the cleanup then runs on this same thread,
        // with its context still in place.
        g_main_loop_run(loop_);
        g_bus_unown_name(name_id_);
        g_dbus_connection_unregister_object(bus_, object_id_);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(shared_->mutex);
    // The predicate is tested before sleeping, so a name acquired before this point is not missed.
    if (!shared_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared_->owned; })) {
        throw std::runtime_error("could not own org.kde.StatusNotifierWatcher");
    }
}

StatusNotifierHost::~StatusNotifierHost() {
    // The quit is queued to run inside the loop on the bus thread. The join must follow before
    // anything is released, as that thread still uses the connection and the context after the
    // loop ends.
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    if (bus_) g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Returns at once if an item has already registered, and nullopt if none does within the timeout.
std::optional<std::string> StatusNotifierHost::wait_for_item(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, timeout, [&] { return !shared_->items.empty(); })) return std::nullopt;
    return shared_->items.front();
}

// Returns the value taken out of its variant wrapper, as a reference the caller must release. It
// is null if no item registers, or if the call fails or takes over five seconds.
GVariant* StatusNotifierHost::item_property(const char* name) {
    const auto item = wait_for_item();
    if (!item) return nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus_, item->c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return value;
}

void StatusNotifierHost::activate() {
    const auto item = wait_for_item();
    if (!item) return;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(bus_, item->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                    "Activate", g_variant_new("(ii)", 10, 10), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                    nullptr, nullptr);
}

// Lists the top level only, although the request covers the whole tree: parent 0 is the root,
// depth -1 sets no limit, and the empty name list asks for all properties. The reply is a revision
// and the root node, itself an id, properties and children, hence child 1 and then child 2.
std::vector<MenuEntry> StatusNotifierHost::menu() {
    std::vector<MenuEntry> entries;
    const auto item = wait_for_item();
    g_autoptr(GVariant) path = item_property("Menu");
    if (!item || !path) return entries;
    g_autoptr(GVariant) layout = g_dbus_connection_call_sync(
        bus_, item->c_str(), g_variant_get_string(path, nullptr), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(iias)", 0, -1, nullptr), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!layout) return entries;
    g_autoptr(GVariant) root = g_variant_get_child_value(layout, 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        // Each child comes boxed in a variant and has to be unwrapped before its fields can be
        // read.
        g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
        g_autoptr(GVariant) child = g_variant_get_variant(boxed);
        MenuEntry entry;
        g_autoptr(GVariant) properties = g_variant_get_child_value(child, 1);
        g_variant_get_child(child, 0, "i", &entry.id);
        const gchar* text = nullptr;
        // A property absent from the reply leaves the entry's field as it was constructed.
        if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
        if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
        entries.push_back(entry);
    }
    return entries;
}

// Reads the menu afresh, so the id sent is a current one, and clicks the first entry whose label
// matches exactly. True means that the item answered the event, not that the action has finished;
// no item, no menu, no match or a failed call gives false.
bool StatusNotifierHost::click(const std::string& label, std::uint32_t timestamp) {
    const auto item = wait_for_item();
    g_autoptr(GVariant) path = item_property("Menu");
    if (!item || !path) return false;
    for (const MenuEntry& entry : menu()) {
        if (entry.label != label) continue;
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus_, item->c_str(), g_variant_get_string(path, nullptr), "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), timestamp), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        return reply != nullptr;
    }
    return false;
}

}  // namespace velunor::e2e
