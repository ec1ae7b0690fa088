// The desktop window shell on Linux: GtkApplication (single instance over D-Bus), one GtkWindow
// with a WebKitWebView per configured window, the page served from memory under the program's
// own scheme, and the page bridge.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

#include "platform/bridge_message.h"
#include "platform/desktop.h"
#include "platform/dispatch.h"
#include "platform/linux/app_dirs.h"
#include "platform/linux/bridge_runtime.h"
#include "platform/linux/external_uri.h"
#include "platform/linux/window_state.h"

namespace velunor::platform {

namespace {

using linux_desktop::WindowState;

constexpr const char* kScheme = "velunor";
constexpr const char* kOrigin = "velunor://localhost";
constexpr const char* kHandlerName = "velunor";

std::string dump(const Json& value) { return json_text(value); }

bool is_own_uri(std::string_view uri) {
    const std::string_view origin = kOrigin;
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

// 128 random bits as hex: what a window's runtime must show with every message.
std::string new_window_key() {
    std::random_device random;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        key += part;
    }
    return key;
}

// WebKit's inspector opens a console over the user's session: only in a debug build or when
// asked for with VELUNOR_INSPECTOR=1.
bool inspector_enabled() {
#ifndef NDEBUG
    return true;
#else
    const char* asked = g_getenv("VELUNOR_INSPECTOR");
    return asked && std::string_view(asked) == "1";
#endif
}

// Only the editing entries and a link's copy entry; everything else in WebKit's menu (open or
// download a link or an image, reload, navigation, the inspector unless asked for) would act
// past the navigation lock or show what the page should not.
gboolean limit_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    const auto kept = [](WebKitContextMenuAction action) {
        switch (action) {
            case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
                return true;
            case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                return inspector_enabled();
            default:
                return false;
        }
    };
    std::vector<WebKitContextMenuItem*> removed;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        if (!webkit_context_menu_item_is_separator(entry) && !kept(webkit_context_menu_item_get_stock_action(entry))) {
            removed.push_back(entry);
        }
    }
    for (auto* entry : removed) webkit_context_menu_remove(menu, entry);
    // Separators only between entries.
    bool previous_separator = true;
    removed.clear();
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        if (separator && (previous_separator || !item->next)) removed.push_back(entry);
        previous_separator = separator;
    }
    for (auto* entry : removed) webkit_context_menu_remove(menu, entry);
    return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

// Everything released on the main loop: WebKit objects are not thread-safe, and the last
// reference to a reply may drop on a network or worker thread.
template <typename T>
void unref_on_main_loop(T* object) {
    if (object) dispatch([object] { g_object_unref(object); });
}

class LinuxDesktop;

struct WindowEntry {
    WindowConfig config;
    GtkWindow* window = nullptr;  // null once destroyed
    WebKitWebView* view = nullptr;
    LinuxDesktop* desktop = nullptr;
    // Drag and drop: GTK sends drag-leave before drag-drop, so a leave is only reported once
    // it is clear that no drop follows.
    bool drag_inside = false;
    bool dropping = false;
    bool peeking = false;
    bool fullscreen = false;
    // Shown by the window's runtime with every message; a message without it is refused.
    std::string key;
};

class PageChannel : public Channel {
public:
    PageChannel(LinuxDesktop* desktop, std::string window, std::uint64_t id)
        : desktop_(desktop), window_(std::move(window)), id_(id) {}

    void send_text(std::string text) override;

    std::uint64_t id() const { return id_; }
    std::uint64_t sent() {
        std::lock_guard lock(mutex_);
        return next_;
    }

private:
    LinuxDesktop* desktop_;
    const std::string window_;
    const std::uint64_t id_;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
};

class PageReply : public Reply, public std::enable_shared_from_this<PageReply> {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~PageReply() override {
        if (!answered_.exchange(true)) {
            // Every call gets an answer, even one whose handler forgot to give it.
            auto* reply = reply_;
            dispatch([reply] {
                webkit_script_message_reply_return_error_message(reply, "sem resposta");
                webkit_script_message_reply_unref(reply);
            });
        } else {
            auto* reply = reply_;
            dispatch([reply] { webkit_script_message_reply_unref(reply); });
        }
        unref_on_main_loop(context_);
    }

    void resolve_text(std::string text) override { settle(true, std::move(text)); }
    void reject_text(std::string text) override { settle(false, std::move(text)); }

    void add_channel(std::shared_ptr<PageChannel> channel) {
        std::lock_guard lock(mutex_);
        channels_.push_back(std::move(channel));
    }

private:
    void settle(bool ok, std::string value) {
        if (answered_.exchange(true)) return;
        dispatch([self = shared_from_this(), ok, value = std::move(value)] {
            // The envelope is assembled as text so the value keeps its members' order.
            std::string envelope = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
            envelope += value;
            std::lock_guard lock(self->mutex_);
            if (!self->channels_.empty()) {
                Json sent = Json::object();
                for (const auto& channel : self->channels_) {
                    sent[std::to_string(channel->id())] = channel->sent();
                }
                envelope += R"(,"sent":)" + sent.dump();
            }
            envelope += "}";
            JSCValue* answer = jsc_value_new_from_json(self->context_, envelope.c_str());
            webkit_script_message_reply_return_value(self->reply_, answer);
            g_object_unref(answer);
        });
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_ = false;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PageChannel>> channels_;
};

class LinuxDesktop : public Desktop {
public:
    explicit LinuxDesktop(DesktopOptions options) : options_(std::move(options)) {}

    ~LinuxDesktop() override {
        if (app_) g_object_unref(app_);
    }

    int run(std::string& error) override {
        if (!gtk_init_check(nullptr, nullptr)) {
            error = "não foi possível abrir o display";
            return 1;
        }
        app_ = gtk_application_new(options_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
        g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<LinuxDesktop*>(self)->activate();
                         }),
                         this);
        // A polite stop (session end, kill) leaves like "Sair": the window state is saved.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
                static_cast<LinuxDesktop*>(self)->quit(0);
                return G_SOURCE_REMOVE;
            }, this);
        }
        const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
        if (!start_error_.empty()) {
            error = start_error_;
            return 1;
        }
        return started_ ? exit_status_ : status;
    }

    void quit(int status) override {
        exit_status_ = status;
        save_window_state();
        g_application_quit(G_APPLICATION(app_));
    }

    void write_clipboard(const std::string& text) override {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        gtk_clipboard_store(clipboard);
    }

    void open_url(const std::string& url) override { linux_desktop::open_external_uri(url); }

    // Bridge

    void emit(const std::optional<std::string>& target, std::string_view event,
              const Json& payload) override {
        const std::string script = "window.__VELUNOR__&&window.__VELUNOR__.__event(" +
                                   dump(Json(std::string(event))) + "," + dump(payload) + ")";
        for (auto& entry : windows_) {
            if (entry->view && (!target || entry->config.label == *target)) evaluate(*entry, script);
        }
    }

    void deliver_channel(const std::string& window, std::uint64_t id, std::uint64_t seq,
                         const std::string& message_text) {
        WindowEntry* entry = find(window);
        if (!entry || !entry->view) return;
        evaluate(*entry, "window.__VELUNOR__&&window.__VELUNOR__.__channel(" + std::to_string(id) +
                             "," + std::to_string(seq) + "," + message_text + ")");
    }

    // Windows

    bool exists(const std::string& label) override { return window_of(label) != nullptr; }

    void show(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_widget_show(GTK_WIDGET(w));
    }

    void hide(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_widget_hide(GTK_WIDGET(w));
    }

    void unminimize(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_window_deiconify(w);
    }

    void focus(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_window_present_with_time(w, GDK_CURRENT_TIME);
    }

    std::optional<bool> is_visible(const std::string& label) override {
        auto* w = window_of(label);
        if (!w) return std::nullopt;
        return gtk_widget_get_visible(GTK_WIDGET(w));
    }

    std::optional<Rect> monitor_of(const std::string& label) override {
        auto* w = window_of(label);
        GdkMonitor* monitor = w ? monitor_for(w) : nullptr;
        if (!monitor) return std::nullopt;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    }

    std::optional<int> outer_width(const std::string& label) override {
        auto* w = window_of(label);
        if (!w) return std::nullopt;
        int width = 0, height = 0;
        gtk_window_get_size(w, &width, &height);
        return width * gtk_widget_get_scale_factor(GTK_WIDGET(w));
    }

    void move(const std::string& label, int x, int y) override {
        auto* w = window_of(label);
        if (!w) return;
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
        gtk_window_move(w, x / scale, y / scale);
    }

    void set_size(const std::string& label, int width, int height) override {
        auto* w = window_of(label);
        if (!w || width <= 0 || height <= 0) return;
        // A window far larger than the screen (32767 x 32767) took the web process down.
        if (auto area = work_area(w)) {
            width = std::min(width, area->width);
            height = std::min(height, area->height);
        }
        // A window that is not resizable by the user still follows its page's request.
        gtk_widget_set_size_request(GTK_WIDGET(w), -1, -1);
        gtk_window_resize(w, width, height);
    }

    void evaluate(WindowEntry& entry, const std::string& script) {
        webkit_web_view_evaluate_javascript(entry.view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    WindowEntry* find(const std::string& label) {
        for (auto& entry : windows_) {
            if (entry->config.label == label) return entry.get();
        }
        return nullptr;
    }

private:
    // The monitor the window is on; before it is shown, the primary one.
    static GdkMonitor* monitor_for(GtkWindow* window) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                         : gdk_display_get_primary_monitor(display);
        return monitor ? monitor : gdk_display_get_monitor(display, 0);
    }

    // The usable part of the window's monitor, in the window's logical pixels.
    static std::optional<GdkRectangle> work_area(GtkWindow* window) {
        GdkMonitor* monitor = monitor_for(window);
        if (!monitor) return std::nullopt;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        return area;
    }

    GtkWindow* window_of(const std::string& label) {
        WindowEntry* entry = find(label);
        return entry ? entry->window : nullptr;
    }

    void activate() {
        if (started_) {
            if (options_.on_second_start) options_.on_second_start();
            return;
        }
        started_ = true;
        // The program lives in the tray: hidden windows must not end the application.
        g_application_hold(G_APPLICATION(app_));
        if (auto error = build(); error) {
            start_error_ = *error;
            for (auto& entry : windows_) {
                if (entry->window) gtk_widget_destroy(GTK_WIDGET(entry->window));
            }
            g_application_quit(G_APPLICATION(app_));
        }
    }

    std::optional<std::string> build() {
        const auto data_dir = linux_desktop::app_data_dir(options_.identifier);
        state_file_ = data_dir / ".window-state.json";
        saved_state_ = linux_desktop::read_window_state(state_file_);

        // WebKit makes its own folders 0755 and some files 0644: they live inside folders of
        // ours that only the user can enter.
        const std::filesystem::path cache_dir = std::filesystem::path(g_get_user_cache_dir()) / options_.identifier;
        linux_desktop::ensure_private_dir(data_dir / "webview");
        linux_desktop::ensure_private_dir(cache_dir);
        const std::string web_data = (data_dir / "webview").string();
        const std::string web_cache = cache_dir.string();
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(),
            nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        webkit_web_context_register_uri_scheme(
            context_, kScheme,
            +[](WebKitURISchemeRequest* request, gpointer self) {
                static_cast<LinuxDesktop*>(self)->serve(request);
            },
            this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
        // Nothing is ever saved from a page: a download would fetch past the navigation lock.
        g_signal_connect(context_, "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                             webkit_download_cancel(download);
                         }),
                         nullptr);

        if (options_.automation) {
            webkit_web_context_set_automation_allowed(context_, TRUE);
            g_signal_connect(context_, "automation-started",
                             G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session,
                                            gpointer self) {
                                 static_cast<LinuxDesktop*>(self)->automation_started(session);
                             }),
                             this);
        }

        if (!options_.icon_png.empty()) {
            g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
                options_.icon_png.data(), static_cast<gssize>(options_.icon_png.size()), nullptr);
            g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
            if (!icon) return std::string("ícone do aplicativo inválido");
            gtk_window_set_default_icon(icon);
        }

        for (const WindowConfig& config : options_.windows) {
            if (auto error = create_window(config)) return error;
        }
        if (options_.setup) return options_.setup();
        return std::nullopt;
    }

    std::optional<std::string> create_window(const WindowConfig& config) {
        auto entry = std::make_unique<WindowEntry>();
        entry->config = config;
        entry->desktop = this;
        entry->key = new_window_key();

        GtkWidget* widget = gtk_application_window_new(app_);
        auto* window = GTK_WINDOW(widget);
        entry->window = window;
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, config.width, config.height);
        if (config.min_width > 0 || config.min_height > 0) {
            GdkGeometry geometry{};
            geometry.min_width = config.min_width;
            geometry.min_height = config.min_height;
            gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
        gtk_window_set_resizable(window, config.resizable);
        gtk_window_set_decorated(window, config.decorations);
        gtk_window_set_keep_above(window, config.always_on_top);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
        gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
        if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        if (config.transparent) {
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
                gtk_widget_set_visual(widget, visual);
            }
            gtk_widget_set_app_paintable(widget, TRUE);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string runtime = linux_desktop::bridge_runtime_for(config.label, entry->key);
        WebKitUserScript* script = webkit_user_script_new(
            runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                               nullptr);
        g_signal_connect(content, "script-message-with-reply-received::velunor",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                             auto* entry = static_cast<WindowEntry*>(data);
                             entry->desktop->receive(*entry, message, reply);
                             return TRUE;
                         }),
                         entry.get());

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, inspector_enabled());
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("VELUNOR_CONSOLE") != nullptr);

        // The quick-ask view shares the main view's web process: one process for both pages.
        WebKitWebView* related = windows_.empty() ? nullptr : windows_.front()->view;
        GObject* view_object =
            // A related view takes the automation flag from the view it is related to.
            related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                            "user-content-manager", content, "settings", settings,
                                            nullptr))
                    : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", options_.automation,
                                            nullptr));
        g_object_unref(content);
        g_object_unref(settings);
        auto* view = WEBKIT_WEB_VIEW(view_object);
        entry->view = view;
        if (config.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
        connect_view_signals(*entry);
        connect_window_signals(*entry);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));

        if (config.remember_state) {
            if (auto saved = saved_state_.find(config.label); saved != saved_state_.end()) {
                linux_desktop::apply_window_state(window, saved->second);
            }
        }
        webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
        if (config.visible) gtk_window_present(window);

        windows_.push_back(std::move(entry));
        return std::nullopt;
    }

    void connect_window_signals(WindowEntry& entry) {
        GtkWidget* widget = GTK_WIDGET(entry.window);
        if (entry.config.label == options_.windows.front().label) {
            // Closing the main window only hides it: the program lives on in the tray.
            g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                                 gtk_widget_hide(w);
                                 return TRUE;
                             }),
                             nullptr);
        }
        g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* entry = static_cast<WindowEntry*>(data);
                             entry->window = nullptr;
                             entry->view = nullptr;
                         }),
                         &entry);
        auto on_focus = +[](GtkWidget*, GdkEventFocus* event, gpointer data) -> gboolean {
            auto* entry = static_cast<WindowEntry*>(data);
            entry->desktop->emit(entry->config.label, "velunor://focus",
                                 Json{{"focused", event->in != 0}});
            return FALSE;
        };
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), &entry);
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), &entry);
        g_signal_connect(widget, "window-state-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                             static_cast<WindowEntry*>(data)->fullscreen =
                                 (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                             return FALSE;
                         }),
                         &entry);
    }

    void connect_view_signals(WindowEntry& entry) {
        GObject* view = G_OBJECT(entry.view);
        g_signal_connect(view, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) -> gboolean {
                             return decide_policy(decision, type);
                         }),
                         nullptr);
        g_signal_connect(view, "permission-request",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
                             webkit_permission_request_deny(request);
                             return TRUE;
                         }),
                         nullptr);
        g_signal_connect(view, "context-menu", G_CALLBACK(limit_context_menu), nullptr);
        // Both pages share one web process; when it ends (a crash, kill -9, memory pressure)
        // each page is loaded again instead of leaving a frozen window until restart.
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                             if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                             webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
                         }),
                         nullptr);
        connect_drag_signals(entry);
    }

    // Keeps every window on the program's own origin. Links to the web and mail go to the
    // user's default programs; anything else is simply refused.
    static gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(target)) return FALSE;
        webkit_policy_decision_ignore(decision);
        // Only a link the user clicked goes to the browser; a script's navigation (location=,
        // a meta refresh, a form) never opens anything.
        const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                             webkit_navigation_action_is_user_gesture(action);
        if (clicked && !is_own_uri(target)) linux_desktop::open_external_uri(target);
        return TRUE;
    }

    void connect_drag_signals(WindowEntry& entry) {
        GtkWidget* widget = GTK_WIDGET(entry.view);
        g_signal_connect(widget, "drag-motion",
                         G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, gint x, gint y,
                                        guint time, gpointer data) -> gboolean {
                             auto* entry = static_cast<WindowEntry*>(data);
                             if (!entry->drag_inside) {
                                 // Ask for the file list first, so that "enter" carries the paths.
                                 entry->drag_inside = true;
                                 entry->peeking = true;
                                 gtk_drag_get_data(w, context, gdk_atom_intern_static_string("text/uri-list"), time);
                             } else {
                                 entry->desktop->emit_drag(*entry, "over", {}, x, y);
                             }
                             gdk_drag_status(context, GDK_ACTION_COPY, time);
                             return TRUE;
                         }),
                         &entry);
        g_signal_connect(widget, "drag-leave",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                             auto* entry = static_cast<WindowEntry*>(data);
                             entry->drag_inside = false;
                             g_idle_add(+[](gpointer data) -> gboolean {
                                 auto* entry = static_cast<WindowEntry*>(data);
                                 if (!entry->dropping && !entry->drag_inside && entry->view) {
                                     entry->desktop->emit_drag(*entry, "leave", {}, 0, 0);
                                 }
                                 return G_SOURCE_REMOVE;
                             }, entry);
                         }),
                         &entry);
        g_signal_connect(widget, "drag-drop",
                         G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, gint, gint,
                                        guint time, gpointer data) -> gboolean {
                             auto* entry = static_cast<WindowEntry*>(data);
                             entry->dropping = true;
                             gtk_drag_get_data(w, context, gdk_atom_intern_static_string("text/uri-list"), time);
                             return TRUE;
                         }),
                         &entry);
        g_signal_connect(widget, "drag-data-received",
                         G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, gint x, gint y,
                                        GtkSelectionData* selection, guint, guint time, gpointer data) {
                             auto* entry = static_cast<WindowEntry*>(data);
                             std::vector<std::string> paths;
                             if (gchar** uris = gtk_selection_data_get_uris(selection)) {
                                 for (gchar** uri = uris; *uri; ++uri) {
                                     if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                                         paths.emplace_back(path);
                                         g_free(path);
                                     }
                                 }
                                 g_strfreev(uris);
                             }
                             if (entry->dropping) {
                                 entry->dropping = false;
                                 entry->drag_inside = false;
                                 entry->peeking = false;
                                 entry->desktop->files_dropped(paths);
                                 entry->desktop->emit_drag(*entry, "drop", paths, x, y);
                                 gtk_drag_finish(context, TRUE, FALSE, time);
                             } else if (entry->peeking) {
                                 entry->peeking = false;
                                 entry->desktop->emit_drag(*entry, "enter", paths, x, y);
                             }
                             g_signal_stop_emission_by_name(w, "drag-data-received");
                         }),
                         &entry);
    }

public:
    void files_dropped(const std::vector<std::string>& paths) {
        if (options_.on_files_dropped) options_.on_files_dropped(paths);
    }

    void emit_drag(WindowEntry& entry, const char* type, const std::vector<std::string>& paths,
                   int x, int y) {
        emit(entry.config.label, "velunor://drag-drop",
             Json{{"type", type}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
    }

private:
    void serve(WebKitURISchemeRequest* request) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::optional<Resource> resource;
        if (uri && is_own_uri(uri)) {
            const char* path = webkit_uri_scheme_request_get_path(request);
            resource = options_.resolve_asset(path && *path ? path : "/");
        }
        if (!resource) {
            g_autoptr(GError) error =
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "recurso não encontrado");
            webkit_uri_scheme_request_finish_error(request, error);
            return;
        }
        auto* bytes_owner = new std::string(std::move(resource->bytes));
        GBytes* bytes = g_bytes_new_with_free_func(
            bytes_owner->data(), bytes_owner->size(),
            [](gpointer data) { delete static_cast<std::string*>(data); }, bytes_owner);
        const gint64 size = static_cast<gint64>(g_bytes_get_size(bytes));
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_response_set_content_type(response, resource->content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", resource->content_type.c_str());
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    options_.content_security_policy.c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
    }

    void receive(WindowEntry& entry, JSCValue* message, WebKitScriptMessageReply* raw_reply) {
        auto reply = std::make_shared<PageReply>(raw_reply, jsc_value_get_context(message));
        // Only the program's own page may command the shell.
        const char* current = entry.view ? webkit_web_view_get_uri(entry.view) : nullptr;
        if (!current || !is_own_uri(current)) {
            reply->reject_message("origem não autorizada");
            return;
        }
        if (!jsc_value_is_string(message)) return reply->reject_message("mensagem inválida da página");
        g_autofree char* text = jsc_value_to_string(message);
        auto decoded = decode_bridge_message(text ? text : "");
        if (!decoded) return reply->reject_message(decoded.error());
        // Frames the page creates share the message handler but not the runtime's key.
        if (decoded->key != entry.key) return reply->reject_message("origem não autorizada");
        Invocation invocation;
        invocation.window = entry.config.label;
        invocation.command = std::move(decoded->command);
        invocation.args = std::move(decoded->args);
        invocation.reply = reply;
        invocation.open_channel = [this, window = entry.config.label,
                                   weak = std::weak_ptr<PageReply>(reply)](std::uint64_t id) {
            auto channel = std::make_shared<PageChannel>(this, window, id);
            if (auto owner = weak.lock()) owner->add_channel(channel);
            return std::static_pointer_cast<Channel>(channel);
        };
        options_.on_invoke(std::move(invocation));
    }

    void automation_started(WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, options_.product_name.c_str());
        webkit_application_info_set_version(info, 0, 1, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                             auto* desktop = static_cast<LinuxDesktop*>(self);
                             return desktop->windows_.empty() ? nullptr : desktop->windows_.front()->view;
                         }),
                         this);
    }

    void save_window_state() {
        std::map<std::string, WindowState> states = saved_state_;
        for (auto& entry : windows_) {
            if (!entry->config.remember_state || !entry->window) continue;
            states[entry->config.label] = linux_desktop::capture_window_state(entry->window, entry->fullscreen);
        }
        linux_desktop::write_window_state(state_file_, states);
    }

    DesktopOptions options_;
    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::vector<std::unique_ptr<WindowEntry>> windows_;
    std::filesystem::path state_file_;
    std::map<std::string, WindowState> saved_state_;
    bool started_ = false;
    std::string start_error_;
    int exit_status_ = 0;
};

void PageChannel::send_text(std::string text) {
    // Numbered and queued under one lock, so the page sees the sending order even when
    // several threads send.
    std::lock_guard lock(mutex_);
    const std::uint64_t seq = next_++;
    dispatch([desktop = desktop_, window = window_, id = id_, seq, text = std::move(text)] {
        desktop->deliver_channel(window, id, seq, text);
    });
}

}  // namespace

std::unique_ptr<Desktop> Desktop::create(DesktopOptions options) {
    return std::make_unique<LinuxDesktop>(std::move(options));
}

}  // namespace velunor::platform
