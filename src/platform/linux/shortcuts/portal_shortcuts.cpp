/*
 * Obtains one global shortcut over D-Bus by a chain of asynchronous steps: a property read that
 * shows the portal offers the interface, then CreateSession, then BindShortcuts. The last two are
 * answered twice, by a method reply naming a Request object and by that object's Response signal,
 * which moves the chain on. A shared Pending record carries a registration through the steps, its
 * live flag tells late callbacks to stop, and finish reports the outcome. Once bound, the session
 * handle is kept to match activation signals and to close the session later.
 */
#include "platform/linux/shortcuts/portal_shortcuts.h"

#include <algorithm>
#include <random>

#include "platform/linux/shortcuts/keysym_names.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
// The program binds one shortcut; this is its name in the portal's own settings.
constexpr const char* kShortcutId = "quick-ask";

using Reply = std::function<void(GVariant* reply, GError* error)>;

// Sends one asynchronous method call and hands the outcome to `then`. The callback travels as a
// heap copy, which the completion handler takes back into a unique_ptr and so frees after its
// single run. Exactly one of reply and error is non-null, and both are released when `then`
// returns. A reply of another type than reply_type arrives as an error, so callers can unpack
// without checking.
void call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* parameters,
          const GVariantType* reply_type, Reply then) {
    g_dbus_connection_call(bus, kPortalName, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer data) {
                               std::unique_ptr<Reply> then(static_cast<Reply*>(data));
                               g_autoptr(GError) error = nullptr;
                               g_autoptr(GVariant) reply =
                                   g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                               (*then)(reply, error);
                           },
                           new Reply(std::move(then)));
}

// Used for Close calls, whose outcome changes nothing here. The no-auto-start flag keeps a portal
// that has exited from being launched just to be told to close something.
void call_ignoring_reply(GDBusConnection* bus, const std::string& path, const char* interface, const char* method,
                         GVariant* parameters) {
    g_dbus_connection_call(bus, kPortalName, path.c_str(), interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

// The part of a D-Bus error worth showing: the remote error's own text, without its name.
std::string error_text(GError* error) {
    // Stripping edits the message in place: "GDBus.Error:org.example.Failed: text" becomes "text".
    // Local errors carry no such prefix and are left as they are.
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

// Sorts a failed call into three cases: nobody owns the portal's bus name, the portal runs without
// this interface, or some other failure, whose text is passed on. The second case covers several
// error codes because implementations differ in how they reject an unknown interface.
std::string unreachable_reason(GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "não há portal da área de trabalho nesta sessão";
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
        return "o portal da área de trabalho não oferece atalhos globais";
    }
    return "o portal da área de trabalho não respondeu (" + error_text(error) + ")";
}

// The request's outcome as the portal reports it in Response: 0 carried out, 1 cancelled by the
// user, anything else ended some other way.
std::string refusal_of(guint32 response) {
    return response == 1 ? "o pedido foi cancelado no portal da área de trabalho"
                         : "o portal da área de trabalho recusou o pedido";
}

// Returns a floating variant, which the g_variant_new call it is passed to takes over. Only
// CreateSession passes a session token; binding needs just the request's.
GVariant* options_with_token(const std::string& token, const char* session_token = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (session_token) g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token));
    return g_variant_builder_end(&options);
}

}  // namespace

// State of one registration. The reply callbacks share ownership, so it outlives both pending_ and
// the PortalShortcuts object while a call is in flight. An empty session means the Response
// awaited is CreateSession's; a filled one means it is BindShortcuts'.
struct PortalShortcuts::Pending {
    Shortcut shortcut;
    Done done;
    // Goes false once, when the registration finishes or its owner is destroyed, and never back.
    bool live = true;
    std::string request;  // the Request object whose Response ends the current step
    std::string session;  // once created
};

PortalShortcuts::PortalShortcuts(std::string app_id, std::string description,
                                 std::function<void(ShortcutState, const Activation&)> on_event)
    : app_id_(std::move(app_id)), description_(std::move(description)), on_event_(std::move(on_event)) {}

PortalShortcuts::~PortalShortcuts() {
    // Calls in flight are not cancelled and their callbacks hold a raw `this`; they test this flag
    // in the shared record before touching it.
    if (pending_) pending_->live = false;
    if (!bus_) return;
    g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
    g_dbus_connection_signal_unsubscribe(bus_, activation_subscription_);
    g_object_unref(bus_);
}

std::optional<std::string> PortalShortcuts::connect() {
    // The connection and its two subscriptions are made once and reused by later registrations.
    // After a failure bus_ stays null, so the next registration tries again.
    if (bus_) return std::nullopt;
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
        // A connection of the shortcut's own: the portal learns a program's identity from its
        // connection before any other portal call on it, and GTK makes such calls on the shared one.
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    }
    if (!bus_) return "não há barramento de sessão (" + std::string(error ? error->message : "sem endereço") + ")";
    // Losing the session bus must not end the process.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    // Subscribed for every Request path, before any request is made, so no Response can arrive
    // unheard; on_response picks out its own by path.
    response_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kRequestInterface, "Response", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
        this, nullptr);
    // No signal name is given, so one subscription brings both activation and deactivation, and
    // on_activation drops the interface's other signals.
    activation_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_activation, this, nullptr);
    // Portals without the registry (or that know the program already) refuse this; either way
    // the calls below go on.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kRegistryInterface, "Register",
                           g_variant_new("(sa{sv})", app_id_.c_str(), nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    return std::nullopt;
}

void PortalShortcuts::register_shortcut(const Shortcut& shortcut, Done done) {
    // Ends any earlier request and closes the bound session first, so at most one registration is
    // under way. The earlier request's done runs inside this call.
    unregister_all();
    auto pending = std::make_shared<Pending>();
    pending->shortcut = shortcut;
    pending->done = std::move(done);
    pending_ = pending;
    if (auto failure = connect()) return finish(pending, *failure);
    // The version's value is not used. Reading it tells a missing portal or interface apart before
    // any session is created.
    call(bus_, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
         [this, pending](GVariant*, GError* error) {
             if (!pending->live) return;
             if (error) return finish(pending, unreachable_reason(error));
             create_session(pending);
         });
}

std::string PortalShortcuts::new_request(Pending& pending) {
    // The counter separates requests of this object and the random part those of different runs.
    // Only letters, digits and underscores appear, as a D-Bus object path element requires.
    const std::string token = "velunor" + std::to_string(++next_token_) + "_" + std::to_string(std::random_device{}());
    // The portal derives the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" gives ".../request/1_42/" followed by the token.
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    // Known before the call, so a Response that overtakes the call's reply is not lost.
    pending.request = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    return token;
}

void PortalShortcuts::create_session(std::shared_ptr<Pending> pending) {
    const std::string token = new_request(*pending);
    call(bus_, kPortalPath, kShortcutsInterface, "CreateSession",
         g_variant_new("(@a{sv})", options_with_token(token, token.c_str())), G_VARIANT_TYPE("(o)"),
         [this, pending](GVariant* reply, GError* error) {
             if (!pending->live) return;
             if (error) return finish(pending, unreachable_reason(error));
             const gchar* handle = nullptr;
             // The "&" borrows the string from the reply, which is freed after this callback; the
             // assignment below makes a copy.
             g_variant_get(reply, "(&o)", &handle);
             pending->request = handle;
         });
}

void PortalShortcuts::bind(std::shared_ptr<Pending> pending, const std::string& session) {
    // Recorded before the call, so that the next Response is read as the bind result and a refusal
    // from here on closes the session.
    pending->session = session;
    const std::string token = new_request(*pending);

    GVariantBuilder info;
    g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(description_.c_str()));
    g_variant_builder_add(&info, "{sv}", "preferred_trigger",
                          g_variant_new_string(portal_trigger(pending->shortcut).c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(s@a{sv})", kShortcutId, g_variant_builder_end(&info));
    call(bus_, kPortalPath, kShortcutsInterface, "BindShortcuts",
         g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), g_variant_builder_end(&shortcuts), "",
                       options_with_token(token)),
         G_VARIANT_TYPE("(o)"), [this, pending](GVariant* reply, GError* error) {
             if (!pending->live) return;
             if (error) return finish(pending, error_text(error));
             const gchar* handle = nullptr;
             g_variant_get(reply, "(&o)", &handle);
             pending->request = handle;
         });
}

void PortalShortcuts::on_response(GDBusConnection*, const char*, const char* path, const char*, const char*,
                                  GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcuts*>(data);
    std::shared_ptr<Pending> pending = self->pending_;
    // Responses to other requests are ignored, and the type check must come before unpacking,
    // since g_variant_get requires a matching type.
    if (!pending || pending->request != path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    // A repeated Response for the same path now matches nothing.
    pending->request.clear();
    guint32 response = 2;
    g_autoptr(GVariant) results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // A refused bind also closes the session, which finish finds in the record; a refused
    // CreateSession has none to close.
    if (response != 0) return self->finish(pending, refusal_of(response));

    if (pending->session.empty()) {
        // The session handle is documented as a string, though it names an object.
        g_autoptr(GVariant) handle = g_variant_lookup_value(results, "session_handle", nullptr);
        if (handle && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                       g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
            return self->bind(pending, g_variant_get_string(handle, nullptr));
        }
        return self->finish(pending, "o portal da área de trabalho não abriu a sessão do atalho");
    }
    // A missing list, or one of another type, gives null, skips the loop and ends as a refusal.
    // Success from the portal is not enough: the shortcut's id must be among those it bound.
    g_autoptr(GVariant) bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    for (gsize i = 0; bound && i < g_variant_n_children(bound); ++i) {
        const gchar* id = nullptr;
        g_variant_get_child(bound, i, "(&s@a{sv})", &id, nullptr);
        if (std::string_view(id) == kShortcutId) {
            // Set before finish, so that a done callback that calls unregister_all finds the
            // session and closes it.
            self->session_ = pending->session;
            return self->finish(pending, std::nullopt);
        }
    }
    self->finish(pending, "o atalho não foi aceito no portal da área de trabalho");
}

void PortalShortcuts::on_activation(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                    GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcuts*>(data);
    const std::string_view name = signal;
    if ((name != "Activated" && name != "Deactivated") ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const gchar *session = nullptr, *id = nullptr;
    guint64 timestamp = 0;
    g_autoptr(GVariant) options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
    // Signals for a session already given up, or arriving before the bind is confirmed, are
    // dropped here.
    if (self->session_.empty() || self->session_ != session || std::string_view(id) != kShortcutId) return;
    // The portal's timestamp has no defined base, so it is no display server time; a token is
    // what lets the window take the focus.
    Activation activation;
    const gchar* token = nullptr;
    // Without a token in the options the event is still delivered, with the activation's token
    // left at its default.
    if (g_variant_lookup(options, "activation_token", "&s", &token)) activation.token = token;
    self->on_event_(name == "Activated" ? ShortcutState::pressed : ShortcutState::released, activation);
}

void PortalShortcuts::finish(const std::shared_ptr<Pending>& pending, std::optional<std::string> refusal) {
    // The first outcome wins; later calls for the same registration do nothing, so done cannot run
    // twice.
    if (!pending->live) return;
    pending->live = false;
    if (pending_ == pending) pending_.reset();
    // A session whose bind failed holds nothing worth keeping.
    if (refusal && !pending->session.empty()) {
        call_ignoring_reply(bus_, pending->session, kSessionInterface, "Close", nullptr);
    }
    // Runs last, on a callback moved out of the record, with pending_ already cleared: done may
    // start a new registration from within.
    Done done = std::move(pending->done);
    done(std::move(refusal));
}

std::optional<std::string> PortalShortcuts::unregister_all() {
    if (std::shared_ptr<Pending> pending = pending_) {
        // The request path is still empty while the version read is awaited, and then there is
        // nothing at the portal to close.
        if (!pending->request.empty()) call_ignoring_reply(bus_, pending->request, kRequestInterface, "Close", nullptr);
        finish(pending, "o pedido foi substituído por outro antes de o portal responder");
    }
    if (!session_.empty()) {
        call_ignoring_reply(bus_, session_, kSessionInterface, "Close", nullptr);
        // From here on_activation ignores signals of the old session, even those already on their
        // way.
        session_.clear();
    }
    return std::nullopt;
}

}  // namespace velunor::platform::linux_desktop
