/*
 * Shows one tray icon by whichever of two routes the desktop offers and turns clicks and menu
 * choices on either into the configuration's callbacks. create() decodes the icon, builds the menu
 * and then exports the bus object; the item's bus name must be acquired before the watcher is
 * watched, and the watcher must appear before the item is registered with it. Losing the name or
 * the watcher brings up the GtkStatusIcon. The bus and signal handlers hold a raw pointer to the
 * one State, so it must keep its address for as long as they are connected.
 */
#include "platform/linux/tray/status_notifier.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/glib_owner.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// The menu server is exported at this path and the item's Menu property gives the same one, which
// is how a host finds the menu.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// GDBus registers the object from this description and answers only for the members listed in it.
// Each property's type here must match the variant that property() returns for it, so the two
// change together.
constexpr const char* kItemInterface = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

using MenuItemPtr = GObjectPtr<DbusmenuMenuitem>;

// The icon as StatusNotifierItem pixmaps carry it: ARGB32, bytes in network order.
GVariant* pixmaps_of(GdkPixbuf* icon) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (icon) {
        // The copy has four channels whatever the source had, which the four-byte step below
        // relies on. FALSE means that no colour is turned transparent.
        g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(icon, FALSE, 0, 0, 0);
        const int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
        std::vector<guchar> argb;
        argb.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows may be padded, so the row offset comes from the stride and not from width *
                // 4. A pixel stored as R=10, G=20, B=30, A=255 goes out as 255, 10, 20, 30.
                const guchar* p = pixels + y * stride + x * 4;
                argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
            }
        }
        // The variant takes a copy of the bytes, so the vector may go at the end of this block.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
    }
    // Without an icon this is an empty array, still valid because its type was given when the
    // builder was set up.
    return g_variant_builder_end(&list);
}

// An empty array has no child to take its type from, so the element type has to be passed.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

struct StatusNotifierTray::State {
    TrayConfig config;
    GObjectPtr<GdkPixbuf> icon;
    GObjectPtr<GDBusConnection> bus;
    std::string bus_name;
    // For these three ids 0 means not registered, which the destructor and name_acquired test for.
    guint object_id = 0;
    guint name_id = 0;
    guint watch_id = 0;
    GObjectPtr<DbusmenuServer> menu_server;
    MenuItemPtr menu_root;
    GObjectPtr<GtkStatusIcon> status_icon;
    GObjectPtr<GtkWidget> popup;

    // This body runs before any member is released, so the bus is still there for the
    // unregistration. The watch goes first, so that no host is answered during the rest, then the
    // name, then the object behind it. The popup is destroyed explicitly because dropping our
    // reference would not make GTK let go of its own.
    ~State() {
        if (watch_id) g_bus_unwatch_name(watch_id);
        if (name_id) g_bus_unown_name(name_id);
        if (object_id) g_dbus_connection_unregister_object(bus.get(), object_id);
        if (popup) gtk_widget_destroy(popup.get());
    }

    // A Wayland panel hands over an activation token just before it activates the item.
    std::string activation_token;

    // `time`: the click's display server time, 0 when the host gave none.
    void report(TrayEvent::Button button, std::uint32_t time) {
        // The exchange empties the stored token, so it serves one event: a second click without a
        // new token carries an empty one.
        Activation activation{time, std::exchange(activation_token, {})};
        if (config.on_event) config.on_event({button, activation});
    }
    void chose(const std::string& id, std::uint32_t time) {
        Activation activation{time, std::exchange(activation_token, {})};
        if (config.on_menu) config.on_menu(id, activation);
    }

    // StatusNotifierItem

    bool export_item() {
        // False means no bus or no object, and create() then shows the fallback. True does not yet
        // mean that a host can see the item: the name is requested asynchronously, and
        // name_acquired or name_lost reports the outcome later from the main loop.
        g_autoptr(GError) error = nullptr;
        bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!bus) return false;
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kItemInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* state = static_cast<State*>(data);
                const std::string_view name = method;
                // Activate carries only where the click was, not when: the window raised for it
                // asks for the focus the way a task list does.
                if (name == "Activate") state->report(TrayEvent::Button::left, 0);
                if (name == "SecondaryActivate") state->report(TrayEvent::Button::middle, 0);
                if (name == "ProvideXdgActivationToken") {
                    const gchar* token = nullptr;
                    // "&s" only borrows the string from the parameters; the assignment below makes
                    // the copy that outlives this call.
                    g_variant_get(parameters, "(&s)", &token);
                    state->activation_token = token;
                }
                // Each method is answered, ContextMenu and Scroll included although they do
                // nothing here, so that the host is not left waiting for a reply. None of them
                // declares a result, hence the null.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                gpointer data) -> GVariant* { return static_cast<State*>(data)->property(property); },
            nullptr,
            {},
        };
        // The object is registered before the name is requested, so whoever finds the name also
        // finds the item behind it.
        object_id = g_dbus_connection_register_object(bus.get(), kItemPath, node->interfaces[0], &vtable, this,
                                                      nullptr, &error);
        if (!object_id) return false;
        // Process 1234 asks for "org.kde.StatusNotifierItem-1234-1". The last number is fixed, so
        // the name allows for one tray per process.
        bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        // Without flags the request queues when the name is taken: name_lost runs first, and
        // name_acquired follows if the name later becomes ours.
        name_id = g_bus_own_name_on_connection(
            bus.get(), bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<State*>(data)->name_acquired(); },
            +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<State*>(data)->name_lost(); }, this,
            nullptr);
        return true;
    }

    // The host is told the item's name only once the bus has confirmed it is ours: before that
    // (or if another connection holds it, as one with our process id in another PID namespace
    // can) the host would show, and send our user's clicks to, whoever owns it.
    void name_acquired() {
        // The name can be acquired again after a loss; this keeps a single watch at a time.
        if (watch_id) return;
        // The watch also reports the state it starts from, so on a desktop without a watcher
        // host_vanished still runs and the fallback appears.
        watch_id = g_bus_watch_name_on_connection(
            bus.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                static_cast<State*>(data)->host_appeared();
            },
            +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<State*>(data)->host_vanished(); },
            this, nullptr);
    }

    // Without the name no host can reach the item: the notification area's icon stands in until
    // the name is ours again.
    void name_lost() {
        // Clearing the id lets the next name_acquired start a new watch, and through it a new
        // registration. Ending the watch also keeps a watcher that appears meanwhile from hiding
        // the fallback.
        if (watch_id) g_bus_unwatch_name(std::exchange(watch_id, 0));
        set_fallback_visible(true);
    }

    // The last line fits only the string properties, so a new property of another type needs its
    // own branch before it.
    GVariant* property(std::string_view name) {
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        if (name == "Id") return g_variant_new_string(config.id.c_str());
        if (name == "Title") return g_variant_new_string(config.tooltip.c_str());
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "WindowId") return g_variant_new_int32(0);
        if (name == "IconPixmap") return pixmaps_of(icon.get());
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
        if (name == "ToolTip") {
            // The fields are icon name, pixmaps, title and text; "@" takes the array already built
            // instead of its parts.
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), config.tooltip.c_str(), "");
        }
        // FALSE tells the host to call Activate on a primary click instead of opening the menu.
        if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (name == "Menu") return g_variant_new_object_path(kMenuPath);
        return g_variant_new_string("");  // the icon names and paths: the pixmap says it all
    }

    // Runs each time the watcher gains an owner, so one that restarts is told of the item again.
    // The call is not waited for: the fallback is hidden as soon as it is sent.
    void host_appeared() {
        g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
        set_fallback_visible(false);
    }

    // The watch and the name are kept, so a watcher that returns leads straight back to
    // host_appeared.
    void host_vanished() { set_fallback_visible(true); }

    // dbusmenu

    void build_menu() {
        // Built before export_item, so the tree is complete by the time a host learns its path.
        menu_server = adopt(dbusmenu_server_new(kMenuPath));
        menu_root = adopt(dbusmenu_menuitem_new());
        for (const TrayMenuEntry& entry : config.menu) {
            DbusmenuMenuitem* item = dbusmenu_menuitem_new();
            // An empty id marks a separator, which gets neither a label nor a handler and so
            // cannot report a choice.
            if (entry.id.empty()) {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
            } else {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
                // The item owns this copy of the id and frees it when it goes, so the handler
                // needs nothing but the item to know what was chosen.
                g_object_set_data_full(G_OBJECT(item), "velunor-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                 G_CALLBACK(+[](DbusmenuMenuitem* item, guint timestamp, gpointer data) {
                                     const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velunor-id"));
                                     static_cast<State*>(data)->chose(id, timestamp);
                                 }),
                                 this);
            }
            dbusmenu_menuitem_child_append(menu_root.get(), item);
            g_object_unref(item);  // the parent holds it now
        }
        dbusmenu_server_set_root(menu_server.get(), menu_root.get());
    }

    // The XEmbed fallback

    void set_fallback_visible(bool visible) {
        // The icon is made on first need and afterwards only shown or hidden, so its handlers are
        // connected once. A request to hide it before it exists does nothing.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (visible && !status_icon) create_status_icon();
        if (status_icon) gtk_status_icon_set_visible(status_icon.get(), visible);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void create_status_icon() {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        status_icon = adopt(gtk_status_icon_new_from_pixbuf(icon.get()));
        gtk_status_icon_set_tooltip_text(status_icon.get(), config.tooltip.c_str());
        gtk_status_icon_set_title(status_icon.get(), config.tooltip.c_str());
        gtk_status_icon_set_name(status_icon.get(), config.id.c_str());
        // The handler runs while GTK handles the click, so the current event's time is the
        // click's; it is 0 when there is no current event.
        g_signal_connect(status_icon.get(), "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                             static_cast<State*>(data)->report(TrayEvent::Button::left, gtk_get_current_event_time());
                         }),
                         this);
        g_signal_connect(status_icon.get(), "popup-menu",
                         G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                             static_cast<State*>(data)->open_popup();
                         }),
                         this);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void open_popup() {
        if (!popup) {
            // A new widget's reference is floating; sinking it makes it one that the pointer can
            // own. The menu is then kept and reused for later clicks.
            popup = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
            for (const TrayMenuEntry& entry : config.menu) {
                GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                                   : gtk_menu_item_new_with_label(entry.label.c_str());
                if (!entry.id.empty()) {
                    g_object_set_data_full(G_OBJECT(item), "velunor-id", g_strdup(entry.id.c_str()), g_free);
                    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                                         const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velunor-id"));
                                         static_cast<State*>(data)->chose(id, gtk_get_current_event_time());
                                     }),
                                     this);
                }
                // The menu takes over the item's floating reference, so there is no unref here,
                // unlike in build_menu.
                gtk_menu_shell_append(GTK_MENU_SHELL(popup.get()), item);
            }
            // For a menu this shows the items only; the menu itself opens with the call below.
            gtk_widget_show_all(popup.get());
        }
        // With a null event GTK takes the current one, so this has to run inside the popup-menu
        // handler for the click to place the menu.
        gtk_menu_popup_at_pointer(GTK_MENU(popup.get()), nullptr);
    }
};

std::expected<std::unique_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(TrayConfig config) {
    auto state = std::make_unique<State>();
    state->config = std::move(config);
    // The stream reads the PNG bytes in place and does not free them, so the configuration is
    // moved into the state first and must not change until the icon is decoded.
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
        state->config.icon_png.data(), static_cast<gssize>(state->config.icon_png.size()), nullptr);
    state->icon = adopt(gdk_pixbuf_new_from_stream(stream, nullptr, nullptr));
    // The one failure the caller sees; bus trouble leads to the fallback instead. Nothing has been
    // exported yet, so dropping the state is enough.
    if (!state->icon) return std::unexpected(std::string("ícone da bandeja inválido"));
    state->build_menu();
    // Without a session bus there is no host to find: the notification area is the only way.
    if (!state->export_item()) state->set_fallback_visible(true);
    // make_unique cannot reach the private constructor. Moving the pointer leaves the State where
    // it is, so the address its handlers hold stays valid.
    return std::unique_ptr<StatusNotifierTray>(new StatusNotifierTray(std::move(state)));
}

StatusNotifierTray::StatusNotifierTray(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because deleting a State needs its full type, which the header only declares.
StatusNotifierTray::~StatusNotifierTray() = default;

}  // namespace velunor::platform::linux_desktop
