/*
 * Acts as a desktop portal on a background thread so a test can drive a program's global
 * shortcuts. The constructor starts a thread that connects to the session bus, exports the
 * interfaces, takes the portal name and runs a main loop until the destructor quits it. Calls
 * arrive on that loop: a session is created, shortcuts are bound in it, and each request gets its
 * reply first and its Response signal from a later idle callback. Sessions and bindings sit in the
 * Shared state behind a mutex, from which the test thread reads copies, sets up a refusal or picks
 * the shortcut to press.
 */
#include "portal_stand_in.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace velunor::e2e {

namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// The order of the interfaces matters because the constructor picks them by index: 0 and 1 are
// exported on the portal path, and 2 is exported on the path of each created session.
constexpr const char* kInterfaces = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

struct Session {
    std::string owner;  // the caller's unique name
    bool bound = false;
    bool closed = false;
};

// "/…/request/SENDER/TOKEN": SENDER is the caller's unique name without ':' and with '_' for '.'.
std::string handle_for(const char* kind, const std::string& sender, GVariant* options, const char* key) {
    // For sender ":1.42", kind "request" and token "abc" the result is
    // "/org/freedesktop/portal/desktop/request/1_42/abc". The caller can work out the same path in
    // advance and subscribe to the Response before making the call.
    std::string escaped = sender.substr(1);
    std::replace(escaped.begin(), escaped.end(), '.', '_');
    // Stays in place when options lacks the key or holds a value that is not a string. The
    // looked-up text belongs to options and is copied into the returned path.
    const gchar* token = "t";
    g_variant_lookup(options, key, "&s", &token);
    return std::string(kPath) + "/" + kind + "/" + escaped + "/" + token;
}

}  // namespace

// Shared between the loop thread and the test thread. The mutex guards the fields that both use,
// and changed is signalled when the name is acquired, a bind is processed or a session is closed.
struct PortalStandIn::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool owned = false;
    // Keyed by the session's object path. Entries are marked closed but not erased, so a binding's
    // session can still be looked up later.
    std::map<std::string, Session> sessions;
    std::vector<PortalBinding> bindings;
    std::optional<std::string> app_id;
    // The code for the next accepted BindShortcuts call, used once and then set back to 0, which
    // means success.
    unsigned next_bind_response = 0;
    // Borrowed from the parsed introspection data, which the service thread keeps alive until its
    // loop has ended.
    GDBusInterfaceInfo* session_interface = nullptr;
};

namespace {

// The user data of every exported object. It lives on the service thread's stack, so the objects
// must be unregistered before that thread's function returns.
struct Context {
    PortalStandIn::Shared* shared;
    GDBusConnection* bus;
    GMainContext* main_context;
    std::vector<guint>* objects;
};

// Emits a Request's Response once the method's reply has gone out, as a portal does.
void respond_later(Context* context, std::string request, guint32 response, GVariant* results) {
    // The closure outlives the handler that queued it, so it copies the strings and takes its own
    // reference to results. Sinking the floating reference here is what makes the unref after the
    // emission balance.
    auto* emit = new std::function<void()>([bus = context->bus, request, response, results = g_variant_ref_sink(results)] {
        // The null destination broadcasts the signal, and the program recognises its own answer by
        // the request path.
        g_dbus_connection_emit_signal(bus, nullptr, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", response, results), nullptr);
        g_variant_unref(results);
    });
    // An idle source runs only after the current handler has returned to the loop. Handlers may
    // therefore call this before they return the method reply, and the reply still goes out first.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        emit, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context->main_context);
    // The context holds its own reference once the source is attached.
    g_source_unref(source);
}

GVariant* empty_vardict() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// Declared early because handle_method exports session objects with the same table that points
// back to it.
extern const GDBusInterfaceVTable kVtable;

void handle_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* context = static_cast<Context*>(data);
    auto& shared = *context->shared;
    const std::string name = method;
    // Held while the handler reads or changes the shared state. It is a unique_lock so that the
    // branches that wake waiters can release it first, and the other branches release it on
    // return.
    std::unique_lock lock(shared.mutex);

    // Close is the only method of this interface, so the method name needs no check. The object
    // path tells which session is meant.
    if (std::string_view(interface) == "org.freedesktop.portal.Session") {
        if (auto session = shared.sessions.find(path); session != shared.sessions.end()) {
            session->second.closed = true;
            // Bindings are flagged, not removed, so the test still sees them in bindings() while
            // press() passes over them.
            for (auto& binding : shared.bindings) {
                if (binding.session == path) binding.closed = true;
            }
        }
        lock.unlock();
        shared.changed.notify_all();
        return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name == "Register") {
        const gchar* app_id = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
        // Only the first registration counts. A second one gets an error and leaves the stored id
        // unchanged.
        if (shared.app_id) {
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                              "already registered");
        }
        shared.app_id = app_id;
        return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name == "CreateSession") {
        g_autoptr(GVariant) options = g_variant_get_child_value(parameters, 0);
        // One call yields two paths: the request path that will carry the Response, and the
        // session path that the program uses from then on. Each has its own token in options.
        const std::string request = handle_for("request", sender, options, "handle_token");
        const std::string session = handle_for("session", sender, options, "session_handle_token");
        shared.sessions[session] = Session{sender};
        // Exports the session so that its Close can be called. The id joins the portal's own
        // objects in one list, which the thread walks on shutdown.
        context->objects->push_back(g_dbus_connection_register_object(
            context->bus, session.c_str(), shared.session_interface, &kVtable, context, nullptr, nullptr));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
        // The session handle travels in the Response, while the direct reply below carries only
        // the request path.
        respond_later(context, request, 0, g_variant_builder_end(&results));
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    }
    if (name == "BindShortcuts") {
        const gchar* session_path = nullptr;
        g_autoptr(GVariant) shortcuts = nullptr;
        g_autoptr(GVariant) options = nullptr;
        // The session path points into parameters, while shortcuts and options are new references
        // released by g_autoptr. The null target skips the parent window.
        g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session_path, &shortcuts, nullptr, &options);
        auto session = shared.sessions.find(session_path);
        // An unknown session, one created by another bus client and a closed one all get the same
        // error. These checks come before the refusal code is taken, so a rejected call does not
        // use it up.
        if (session == shared.sessions.end() || session->second.owner != sender || session->second.closed) {
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                              "no such session");
        }
        // A session's shortcuts are bound once.
        if (session->second.bound) {
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                              "shortcuts already bound in this session");
        }
        const std::string request = handle_for("request", sender, options, "handle_token");
        // Takes the code and resets it in one step. After refuse_next_bind(2), this bind answers 2
        // and the following one answers 0.
        const unsigned response = std::exchange(shared.next_bind_response, 0u);
        GVariantBuilder bound;
        g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
        // A refused bind records nothing and leaves bound false, so the program may try again in
        // the same session.
        if (response == 0) {
            session->second.bound = true;
            for (gsize i = 0; i < g_variant_n_children(shortcuts); ++i) {
                const gchar* id = nullptr;
                g_autoptr(GVariant) info = nullptr;
                g_variant_get_child(shortcuts, i, "(&s@a{sv})", &id, &info);
                PortalBinding binding{session_path, id, "", "", false};
                const gchar* text = nullptr;
                // Both keys are optional, and a missing one leaves its field an empty string.
                if (g_variant_lookup(info, "description", "&s", &text)) binding.description = text;
                if (g_variant_lookup(info, "preferred_trigger", "&s", &text)) binding.preferred_trigger = text;
                shared.bindings.push_back(binding);
                GVariantBuilder described;
                g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(binding.description.c_str()));
                // Reports the preferred trigger as the one assigned, as if the user had accepted
                // the program's suggestion.
                g_variant_builder_add(&described, "{sv}", "trigger_description",
                                      g_variant_new_string(binding.preferred_trigger.c_str()));
                g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
            }
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // Ending the builder moves the list into the results. On a refusal the builder is cleared
        // to free it, and the Response carries an empty dictionary.
        if (response == 0) g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
        else g_variant_builder_clear(&bound);
        respond_later(context, request, response, g_variant_builder_end(&results));
        // The new bindings are visible before the reply and the Response go out, so
        // wait_for_bindings() may return before the program knows that its bind succeeded.
        lock.unlock();
        shared.changed.notify_all();
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    }
    if (name == "ListShortcuts") {
        // The options are child 1 here, because the session handle is child 0.
        g_autoptr(GVariant) options = g_variant_get_child_value(parameters, 1);
        const std::string request = handle_for("request", sender, options, "handle_token");
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        respond_later(context, request, 0, g_variant_builder_end(&results));
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// GDBus expects either a value or a null return with error set. The only property declared in the
// XML is version.
GVariant* handle_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                          gpointer) {
    if (std::string_view(property) == "version") return g_variant_new_uint32(1);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

const GDBusInterfaceVTable kVtable = {handle_method, handle_property, nullptr, {}};

}  // namespace

PortalStandIn::PortalStandIn() : shared_(std::make_unique<Shared>()) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) throw std::runtime_error("no session bus");
    // The address is copied into the thread because the g_autofree string belongs to the
    // constructor's scope.
    thread_ = std::thread([this, address = std::string(address)] {
        // Makes this context the one on which GDBus runs the handlers and name callbacks
        // registered below. Sessions exported later from a handler land on it too.
        g_main_context_push_thread_default(context_);
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
        // Set before the loop runs, so it is in place before a CreateSession call can be handled.
        shared_->session_interface = node->interfaces[2];
        Context context{shared_.get(), bus_, context_, &objects_};
        // Both interfaces share the portal path. Their ids are kept for unregistering.
        for (int i = 0; i < 2; ++i) {
            objects_.push_back(g_dbus_connection_register_object(bus_, kPath, node->interfaces[i], &kVtable, &context,
                                                                 nullptr, nullptr));
        }
        // The name is requested last, so a client that waits for it finds the objects already
        // exported.
        name_id_ = g_bus_own_name_on_connection(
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
        g_bus_unown_name(name_id_);
        // By now the list also holds the sessions created while the loop ran. They go while the
        // Context that their handlers point to still exists.
        for (guint object : objects_) g_dbus_connection_unregister_object(bus_, object);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(shared_->mutex);
    // The flag is set from a callback that the running loop dispatches, so once this wait succeeds
    // the loop is known to be running and a later quit has something to stop.
    if (!shared_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared_->owned; })) {
        throw std::runtime_error("could not own org.freedesktop.portal.Desktop");
    }
}

PortalStandIn::~PortalStandIn() {
    // Runs the quit on the loop thread by queueing it on that thread's context.
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop_);
    // The thread uses the connection, the loop and the Shared state until it ends, so nothing is
    // released before the join.
    thread_.join();
    if (bus_) g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<PortalBinding> PortalStandIn::bindings() {
    std::lock_guard lock(shared_->mutex);
    return shared_->bindings;
}

bool PortalStandIn::wait_for_bindings(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // Counts bindings across all sessions, closed ones included: two sessions with one shortcut
    // each satisfy a count of 2. A refused bind adds nothing, so the wait goes on.
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->bindings.size() >= count; });
}

std::optional<std::string> PortalStandIn::registered_app_id() {
    std::lock_guard lock(shared_->mutex);
    // Empty until a Register call has been accepted.
    return shared_->app_id;
}

void PortalStandIn::refuse_next_bind(unsigned response) {
    std::lock_guard lock(shared_->mutex);
    // Stays pending until a valid bind takes it. A second call before then overwrites the code,
    // and 0 cancels the refusal.
    shared_->next_bind_response = response;
}

bool PortalStandIn::press(const std::string& token) {
    std::string session, owner, id;
    {
        std::lock_guard lock(shared_->mutex);
        // Searches from the most recent binding backwards and takes the first open one. With a and
        // b bound in an open session and c in a closed one, b is pressed.
        for (auto it = shared_->bindings.rbegin(); it != shared_->bindings.rend(); ++it) {
            if (it->closed) continue;
            session = it->session;
            id = it->id;
            // The entry exists because a binding is recorded only for a known session and sessions
            // are not erased.
            owner = shared_->sessions[session].owner;
            break;
        }
    }
    // Still empty when nothing was bound or every binding is closed, and then no signal is sent.
    if (session.empty()) return false;
    // Microseconds become milliseconds, and both signals carry the same time. The guint64 type
    // matters because "t" in g_variant_new reads a 64-bit argument.
    const guint64 now = g_get_monotonic_time() / 1000;
    for (const char* signal : {"Activated", "Deactivated"}) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // The token goes with the press only, so Deactivated has empty options.
        if (!token.empty() && std::string_view(signal) == "Activated") {
            g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token.c_str()));
        }
        // Addressed to the client that created the session and sent from the portal path. The
        // session's own path is the first argument.
        g_dbus_connection_emit_signal(bus_, owner.c_str(), kPath, kShortcuts, signal,
                                      g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), now,
                                                    g_variant_builder_end(&options)),
                                      nullptr);
    }
    // Writes both signals to the bus before returning, so the test need not wait for the loop
    // thread to send them.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    return true;
}

}  // namespace velunor::e2e
