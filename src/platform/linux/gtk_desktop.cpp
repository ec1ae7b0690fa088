// The desktop window shell on Linux: GtkApplication (single instance over D-Bus), one GtkWindow
// with a WebKitWebView per configured window, and the lifecycle from start to "Sair". The page
// bridge, the asset scheme, the navigation policy and file drops live in their own files.
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/app_dirs.h"
#include "platform/linux/asset_scheme.h"
#include "platform/linux/external_uri.h"
#include "platform/linux/file_drops.h"
#include "platform/linux/glib_owner.h"
#include "platform/linux/gpu_probe.h"
#include "platform/linux/held_keys.h"
#include "platform/linux/loop_report.h"
#include "platform/linux/navigation_policy.h"
#include "platform/linux/page_bridge.h"
#include "platform/linux/page_envelope.h"
#include "platform/linux/page_origin.h"
#include "platform/linux/start_trace.h"
#include "platform/linux/status_notifier.h"
#include "platform/linux/web_view.h"
#include "platform/linux/window_state.h"
#include "platform/linux/x11_shortcuts.h"

namespace velunor::platform {

namespace {

using linux_desktop::GObjectPtr;
using linux_desktop::WindowState;

// Used twice, and both uses must agree: the web view is created with it as its message handler,
// and connect_bridge() appends it to the signal name it listens on. With different names, page
// messages would not reach receive_page_message.
constexpr const char* kHandlerName = "velunor";

class LinuxDesktop;

// One record per configured window. Signal handlers and the file drop callback hold its raw
// address, so an entry must neither move nor go away while its window lives; that is why windows_
// stores unique_ptrs and entries stay in it even after their window is destroyed.
struct WindowEntry {
    WindowConfig config;
    GtkWindow* window = nullptr;  // owned by GTK's list of toplevels; null once destroyed
    // Null while a hidden window is pending and again after "destroy", so code that uses it from
    // outside the build steps checks it first.
    WebKitWebView* view = nullptr;
    // The way back to the shell from C callbacks, which get a single data pointer.
    LinuxDesktop* desktop = nullptr;
    // Kept current by the "window-state-event" handler; hide() and save_window_state() read it
    // when they capture the window's state.
    bool fullscreen = false;
    // Shown by the window's runtime with every message; a message without it is refused.
    std::string key;
    // Where a remembered window was when it was hidden: a hidden window has no place of its own,
    // and showing it again must not centre it anew.
    std::optional<WindowState> hidden_at;
    // A hidden window is built once the main page has had its start to itself, or at once when
    // something first needs it.
    bool pending = false;
};

// Runs the window shell on the main thread. run() enters the GTK loop, whose first activation
// calls build(): that starts the main page's view, gives it a window through realize(), records
// the other windows and runs the setup callback. Windows configured as hidden stay pending until
// the main page has painted or until a call such as show() needs them. Callbacks from GTK and
// WebKit come back with this object or a WindowEntry as their data, so both must outlive the loop.
class LinuxDesktop : public Desktop, public linux_desktop::PageTarget {
public:
    explicit LinuxDesktop(DesktopOptions options) : options_(std::move(options)) {}

    // Blocks until the application quits. Returns 1 with error filled when the display cannot be
    // opened or build() failed. Otherwise it gives the status passed to quit(), or GApplication's
    // own status when activate() did not run here, as in a second launch that merely woke the
    // running instance.
    int run(std::string& error) override {
        linux_desktop::trace_start_stage("shell");
        gdk_probe_off_.emplace(linux_desktop::GpuProbe::gdk_gl);
        // Unlike gtk_init, this reports a missing display instead of ending the process, so the
        // caller can show the error.
        if (!gtk_init_check(nullptr, nullptr)) {
            error = "não foi possível abrir o display";
            return 1;
        }
        // Needs the display that gtk_init_check has just opened, so it cannot move further up.
        if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
            egl_probe_off_.emplace(linux_desktop::GpuProbe::webkit_egl);
        }
        linux_desktop::trace_start_stage("gtk-ready");
        app_ = linux_desktop::adopt(gtk_application_new(options_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
        // Fires for this program's own start and again when another launch is passed on to this
        // instance; activate() tells the two apart.
        g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<LinuxDesktop*>(self)->activate();
                         }),
                         this);
        // A polite stop (session end, kill) leaves like "Sair": the window state is saved.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            // GLib runs this callback from the main loop and not inside the signal handler, so
            // quit() may write files and call GTK here.
            g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
                static_cast<LinuxDesktop*>(self)->quit(0);
                return G_SOURCE_REMOVE;
            }, this);
        }
        linux_desktop::report_loop_on_signal();
        const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
        // Normally start_main_page() has emptied both already, and resetting an empty optional
        // does nothing. They still hold a value here when the loop ended without a first view, as
        // in a second launch.
        egl_probe_off_.reset();
        gdk_probe_off_.reset();
        if (!start_error_.empty()) {
            error = start_error_;
            return 1;
        }
        return started_ ? exit_status_ : status;
    }

    // The state is saved while the windows still exist, since it is read from them. The status is
    // kept aside because g_application_quit takes none; run() returns it once the loop has ended.
    void quit(int status) override {
        exit_status_ = status;
        save_window_state();
        g_application_quit(G_APPLICATION(app_.get()));
    }

    void write_clipboard(const std::string& text) override {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        // On X11 the text belongs to the program that offered it. This asks a clipboard manager to
        // keep a copy, so that a paste can still work after the program ends.
        gtk_clipboard_store(clipboard);
    }

    void open_url(const std::string& url) override { linux_desktop::open_external_uri(url); }

    // An empty result means success; otherwise it holds the error text. A failed attempt leaves an
    // earlier tray in place, while a successful one replaces it.
    std::optional<std::string> create_tray(TrayConfig config) override {
        auto tray = linux_desktop::StatusNotifierTray::create(std::move(config));
        if (!tray) return tray.error();
        tray_ = std::move(*tray);
        return std::nullopt;
    }

    std::optional<std::string> register_shortcut(const Shortcut& shortcut) override {
        return shortcuts().register_shortcut(shortcut);
    }

    std::optional<std::string> unregister_shortcuts() override { return shortcuts().unregister_all(); }

    // Bridge

    void emit(const std::optional<std::string>& target, std::string_view event,
              const Json& payload) override {
        // The script is built once and run in each matching view; no target means every window
        // that has a view. Nothing is queued: a pending window has no view yet and misses the
        // event.
        const std::string script = linux_desktop::event_script(event, payload);
        for (auto& entry : windows_) {
            if (entry->view && (!target || entry->config.label == *target)) evaluate(*entry, script);
        }
    }

    void evaluate_in(const std::string& window, const std::string& script) override {
        if (WindowEntry* entry = find(window); entry && entry->view) evaluate(*entry, script);
    }

    // Windows

    bool exists(const std::string& label) override {
        WindowEntry* entry = find(label);
        // A pending window counts as existing although GTK knows nothing of it yet. Once a window
        // is destroyed both parts are false, even though its entry remains.
        return entry && (entry->pending || entry->window);
    }

    // Builds a pending window on the spot, so a caller need not know whether the page has painted.
    void show(const std::string& label) override {
        WindowEntry* entry = built(label);
        if (!entry || !entry->window) return;
        // hidden_at can already be set while the window is still on screen, because hide() may be
        // waiting for keys to be released. Such a window stays where it is.
        if (entry->hidden_at && !gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
            // Drops the centring that create_gtk_window() may have asked for, which would
            // otherwise compete with the move below.
            gtk_window_set_position(entry->window, GTK_WIN_POS_NONE);
            gtk_window_move(entry->window, entry->hidden_at->x, entry->hidden_at->y);
        }
        // Takes back a hide() that is still waiting for keys; it would otherwise hide the window
        // just after it was shown.
        linux_desktop::cancel_pending_hide(entry->window);
        gtk_widget_show(GTK_WIDGET(entry->window));
    }

    // Looks the window up with find() so that hiding a pending window does not build it. The place
    // is captured before the hide and only from a visible window, so a second hide() cannot
    // overwrite it with that of a hidden one.
    void hide(const std::string& label) override {
        WindowEntry* entry = find(label);
        if (!entry || !entry->window) return;
        if (entry->config.remember_state && gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
            entry->hidden_at = linux_desktop::capture_window_state(entry->window, entry->fullscreen);
        }
        linux_desktop::hide_when_keys_are_up(entry->window);
    }

    void unminimize(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_window_deiconify(w);
    }

    void focus(const std::string& label) override {
        if (auto* w = window_of(label)) gtk_window_present_with_time(w, GDK_CURRENT_TIME);
    }

    std::optional<bool> is_visible(const std::string& label) override {
        // Answered before window_of(), which would build the window merely to report that it is
        // hidden. An empty result means an unknown label or a destroyed window.
        if (WindowEntry* entry = find(label); entry && entry->pending) return false;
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
        // GDK reports logical units; the caller gets device pixels. A 1920x1080 monitor at x 1920
        // with scale 2 becomes 3840x2160 at x 3840. outer_width() scales the same way and move()
        // divides again, so the three can be combined.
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
        // Integer division drops the remainder: at scale 2, x 801 becomes 400.
        gtk_window_move(w, x / scale, y / scale);
    }

    // Takes GTK's logical units, unlike move(). Zero and negative sizes are ignored, as
    // gtk_window_resize needs positive ones. With a work area of 1920x1040, a request for
    // 32767x32767 becomes 1920x1040, while 400x300 passes unchanged.
    void set_size(const std::string& label, int width, int height) override {
        auto* w = window_of(label);
        if (!w || width <= 0 || height <= 0) return;
        // A window far larger than the screen (32767 x 32767) took the web process down.
        if (GdkMonitor* monitor = monitor_for(w)) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            width = std::min(width, area.width);
            height = std::min(height, area.height);
        }
        // A window that is not resizable by the user still follows its page's request.
        gtk_widget_set_size_request(GTK_WIDGET(w), -1, -1);
        gtk_window_resize(w, width, height);
    }

    // The caller must have checked that the view is not null. No callback is given, so the
    // script's result and its errors are dropped.
    void evaluate(WindowEntry& entry, const std::string& script) {
        webkit_web_view_evaluate_javascript(entry.view, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // The monitor the window is on; before it is shown, the primary one.
    static GdkMonitor* monitor_for(GtkWindow* window) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        // The GdkWindow is null until GTK has realized the widget, hence the fallback to the
        // primary monitor.
        GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                         : gdk_display_get_primary_monitor(display);
        // Some displays name no primary monitor; the first one then stands in. The result is still
        // null when there is no monitor, which callers check for.
        return monitor ? monitor : gdk_display_get_monitor(display, 0);
    }

    // Does not build anything, in contrast to built() and window_of(). Labels are expected to be
    // unique: with duplicates the first entry wins.
    WindowEntry* find(const std::string& label) {
        for (auto& entry : windows_) {
            if (entry->config.label == label) return entry.get();
        }
        return nullptr;
    }

private:
    // Looks up a window and builds it if it is still pending. realize() clears the flag, so later
    // calls find it ready and do not build it twice.
    WindowEntry* built(const std::string& label) {
        WindowEntry* entry = find(label);
        if (entry && entry->pending) realize(*entry);
        return entry;
    }

    // May build the window as a side effect. Null means an unknown label or a window that was
    // destroyed, and callers treat the two alike.
    GtkWindow* window_of(const std::string& label) {
        WindowEntry* entry = built(label);
        return entry ? entry->window : nullptr;
    }

    void activate() {
        if (started_) {
            if (options_.on_second_start) options_.on_second_start();
            return;
        }
        started_ = true;
        linux_desktop::trace_start_stage("activated");
        // The program lives in the tray: hidden windows must not end the application.
        g_application_hold(G_APPLICATION(app_.get()));
        if (auto error = build(); error) {
            start_error_ = *error;
            // Destroying a window also clears the pointers in its entry through the "destroy"
            // handler. The application is then ended directly and not through quit(), so a failed
            // start does not write a window state.
            for (auto& entry : windows_) {
                if (entry->window) gtk_widget_destroy(GTK_WIDGET(entry->window));
            }
            g_application_quit(G_APPLICATION(app_.get()));
        }
    }

    // The order matters: the saved state is read before realize() applies it, the main page starts
    // loading before the slower window work, and the setup callback comes last so that it can
    // refer to windows by label. Returns the error text, or nothing on success. options_.windows
    // must not be empty, as its first entry is the main window.
    std::optional<std::string> build() {
        const auto data_dir = linux_desktop::app_data_dir(options_.identifier);
        state_file_ = data_dir / ".window-state.json";
        saved_state_ = linux_desktop::read_window_state(state_file_);

        start_main_page();

        if (!options_.icon_png.empty()) {
            // The stream reads the bytes in place, without a copy or a release function; they stay
            // owned by options_. An empty icon is skipped, but one that cannot be decoded ends the
            // start.
            g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
                options_.icon_png.data(), static_cast<gssize>(options_.icon_png.size()), nullptr);
            g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
            if (!icon) return std::string("ícone do aplicativo inválido");
            gtk_window_set_default_icon(icon);
        }

        realize(*windows_.front());
        // Starts at 1 because start_main_page() has already made the entry for the first window.
        for (std::size_t i = 1; i < options_.windows.size(); ++i) create_window(options_.windows[i]);
        linux_desktop::trace_start_stage("windows-built");
        std::optional<std::string> error;
        if (options_.setup) error = options_.setup();
        linux_desktop::trace_start_stage("setup-done");
        return error;
    }

    // The web context and the main window's view, loading its page: the web process starts here
    // and comes up while GTK builds the windows.
    void start_main_page() {
        context_ = linux_desktop::create_web_context({
            .data_dir = linux_desktop::app_data_dir(options_.identifier) / "webview",
            .cache_dir = std::filesystem::path(g_get_user_cache_dir()) / options_.identifier,
            .automation = options_.automation,
        });
        // Registered before the first view exists, so the context can serve the scheme when the
        // start page loads.
        linux_desktop::register_asset_scheme(context_.get(),
                                             {options_.resolve_asset, options_.content_security_policy});
        if (options_.automation) {
            g_signal_connect(context_.get(), "automation-started",
                             G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                                 static_cast<LinuxDesktop*>(self)->automation_started(session);
                             }),
                             this);
        }
        // Made here and not in create_window() because the main view has to exist before its
        // window does. pending stays false; build() passes the entry to realize() itself.
        auto entry = std::make_unique<WindowEntry>();
        entry->config = options_.windows.front();
        entry->desktop = this;
        // The same key goes to the view and stays in the entry, so that a message from the page
        // can be compared with it.
        entry->key = linux_desktop::new_window_key();
        entry->view = linux_desktop::create_web_view(context_.get(), nullptr,
                                                     {
                                                         .window_label = entry->config.label,
                                                         .window_key = entry->key,
                                                         .message_handler = kHandlerName,
                                                         .transparent = entry->config.transparent,
                                                         .automation = options_.automation,
                                                     });
        // The first view exists, so both guards end here, before the load below: the web process
        // must see the environment the program was given.
        egl_probe_off_.reset();
        gdk_probe_off_.reset();
        // A new widget has a floating reference that nobody owns. Sinking it makes it ours, and
        // main_view_ holds it until the window's container has taken its own.
        g_object_ref_sink(entry->view);
        main_view_ = linux_desktop::adopt(entry->view);
        if (linux_desktop::start_traced()) trace_main_view(entry->view);
        // The load starts before the bridge is connected. build() goes on to realize() without
        // returning to the main loop, so the handlers are in place before the page's messages are
        // dispatched.
        webkit_web_view_load_uri(entry->view, linux_desktop::kStartPage);
        windows_.push_back(std::move(entry));
    }

    // Turns a configuration into a window that is not yet shown. realize() adds the view and the
    // signal handlers, and places the window if a state was saved for it.
    GtkWindow* create_gtk_window(const WindowConfig& config) {
        GtkWidget* widget = gtk_application_window_new(app_.get());
        auto* window = GTK_WINDOW(widget);
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, config.width, config.height);
        // One hint covers both directions, so a single configured minimum leaves the other at 0,
        // which sets no lower limit.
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
        // The visual with an alpha channel must be chosen before the widget is realized, and a
        // screen may have none. Making the widget app-paintable stops GTK from drawing its own
        // background behind the page.
        if (config.transparent) {
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
                gtk_widget_set_visual(widget, visual);
            }
            gtk_widget_set_app_paintable(widget, TRUE);
        }
        return window;
    }

    void create_window(const WindowConfig& config) {
        auto entry = std::make_unique<WindowEntry>();
        entry->config = config;
        entry->desktop = this;
        entry->key = linux_desktop::new_window_key();
        // A hidden window's page would share the web process with the main page while that one
        // starts: it is built once the main page has painted.
        const bool deferred = !config.visible;
        // The entry joins the list before it is built because realize() recognises the main window
        // by comparing with the front. The reference stays valid when the vector grows, since the
        // entry itself lives on the heap.
        WindowEntry& made = *windows_.emplace_back(std::move(entry));
        if (deferred) {
            made.pending = true;
        } else {
            realize(made);
        }
    }

    void build_pending_after_load(WebKitWebView* main_view) {
        g_signal_connect(main_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* desktop = static_cast<LinuxDesktop*>(self);
                             // A page finishes loading again after a reload; the flag lets only
                             // the first time schedule the pending windows.
                             if (event != WEBKIT_LOAD_FINISHED || desktop->pending_scheduled_) return;
                             desktop->pending_scheduled_ = true;
                             desktop->build_pending_after_paint();
                         }),
                         this);
    }

    // A window that show() or another call has built in the meantime is no longer pending and is
    // skipped.
    void build_pending() {
        for (auto& entry : windows_) {
            if (entry->pending) realize(*entry);
        }
    }

    // The page marks its first paint of a screen with a performance mark "velunor:…-painted"; a
    // screen that marks nothing (signing in) lets the pending windows in after a few seconds.
    void build_pending_after_paint() {
        // Marks already recorded are checked first, because this observer reports only later ones.
        // The promise settles whichever way it goes: true at a painted mark, false after 3000 ms,
        // so the callback below does not wait for a mark that never comes.
        static constexpr const char* kFirstPaint = R"(return new Promise((resolve) => {
  const painted = (marks) => marks.some((m) => m.name.startsWith("velunor:") && m.name.endsWith("-painted"));
  if (painted(performance.getEntriesByType("mark"))) return resolve(true);
  const observer = new PerformanceObserver((list) => {
    if (painted(list.getEntries())) { observer.disconnect(); resolve(true); }
  });
  observer.observe({ type: "mark" });
  setTimeout(() => resolve(false), 3000);
});)";
        WebKitWebView* main_view = windows_.front()->view;
        // The view is null once the main window has been destroyed; there is no page left to ask,
        // so the others are built at once.
        if (!main_view) {
            build_pending();
            return;
        }
        webkit_web_view_call_async_javascript_function(
            main_view, kFirstPaint, -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                // Collects the result as the asynchronous call requires, but its value decides
                // nothing: a paint, the timeout and a failed script all lead to the pending
                // windows being built.
                g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                linux_desktop::trace_start_stage("pending-built");
                static_cast<LinuxDesktop*>(self)->build_pending();
            },
            this);
    }

    // Gives an entry its window and connects it to the page. The main entry arrives with a view
    // that is already loading; for the others the view is created here and loaded near the end,
    // after the bridge and the navigation policy are attached. pending is cleared first, so a
    // lookup through built() during the work does not start a second build.
    void realize(WindowEntry& made) {
        WindowEntry* entry = &made;
        const bool main = entry == windows_.front().get();
        entry->pending = false;
        const WindowConfig& config = entry->config;
        entry->window = create_gtk_window(config);
        linux_desktop::track_held_keys(entry->window);

        // The quick-ask view shares the main view's web process: one process for both pages.
        if (!main) entry->view = linux_desktop::create_web_view(context_.get(), windows_.front()->view,
                                                     {
                                                         .window_label = config.label,
                                                         .window_key = entry->key,
                                                         .message_handler = kHandlerName,
                                                         .transparent = config.transparent,
                                                         .automation = options_.automation,
                                                     });
        connect_bridge(*entry);
        linux_desktop::keep_on_own_origin(entry->view);
        // The page receives every payload, whatever its type; only "drop" also reaches the
        // program's callback. Missing fields fall back to an empty type and an empty list of
        // paths. The captured entry pointer relies on entries staying in windows_.
        linux_desktop::deliver_file_drops(GTK_WIDGET(entry->view), [entry](const Json& payload) {
            auto& options = entry->desktop->options_;
            if (payload.value("type", "") == "drop" && options.on_files_dropped) {
                options.on_files_dropped(payload.value("paths", std::vector<std::string>{}));
            }
            entry->desktop->emit(entry->config.label, "velunor://drag-drop", payload);
        });
        connect_window_signals(*entry);
        // The container takes its own reference to the view before main_view_ lets go of ours. In
        // the reverse order the view could be destroyed before it had a parent.
        gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(entry->view));
        if (main) main_view_.reset();
        // Showing a window does not show its children, so the view is made visible here even when
        // the window stays hidden.
        gtk_widget_show(GTK_WIDGET(entry->view));

        if (config.remember_state) {
            // Applied before the window is presented, so that it first appears in its remembered
            // place. A label without a saved state keeps the configured size and position.
            if (auto saved = saved_state_.find(config.label); saved != saved_state_.end()) {
                linux_desktop::apply_window_state(entry->window, saved->second);
            }
        }
        if (main && linux_desktop::start_traced()) trace_main_window(*entry);
        if (main) build_pending_after_load(entry->view);
        // The main page was loaded in start_main_page(); loading it again here would restart it.
        if (!main) webkit_web_view_load_uri(entry->view, linux_desktop::kStartPage);
        if (config.visible) gtk_window_present(entry->window);
    }

    // Only when the start is traced: each handler leaves after its stage.
    static inline char trace_tag;
    static void trace_main_window(WindowEntry& entry) {
        // The address of trace_tag serves as a mark, not as data: disconnecting by it removes the
        // trace handlers and leaves those connected with an entry or the desktop as their data.
        auto* tag = &trace_tag;
        g_signal_connect(entry.window, "map-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
                             linux_desktop::trace_start_stage("window-mapped");
                             g_signal_handlers_disconnect_by_data(window, &trace_tag);
                             return FALSE;
                         }),
                         tag);
    }

    static void trace_main_view(WebKitWebView* view) {
        auto* tag = &trace_tag;
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_COMMITTED) linux_desktop::trace_start_stage("page-committed");
                             if (event != WEBKIT_LOAD_FINISHED) return;
                             linux_desktop::trace_start_stage("page-loaded");
                             // Leaves only once the load has finished, so the same handler can
                             // report both the commit and the end.
                             g_signal_handlers_disconnect_by_data(view, &trace_tag);
                         }),
                         tag);
    }

    void connect_bridge(WindowEntry& entry) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(entry.view);
        // The part after "::" is the signal's detail and limits this handler to messages sent
        // through kHandlerName.
        const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
        g_signal_connect(content, signal.c_str(),
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                             auto* entry = static_cast<WindowEntry*>(data);
                             linux_desktop::receive_page_message(*entry->desktop, entry->config.label, entry->key,
                                                                 entry->view, message, reply,
                                                                 entry->desktop->options_.on_invoke);
                             // TRUE tells WebKit that the message is taken care of; the answer
                             // goes through the reply object.
                             return TRUE;
                         }),
                         &entry);
    }

    void connect_window_signals(WindowEntry& entry) {
        GtkWidget* widget = GTK_WIDGET(entry.window);
        g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             auto* entry = static_cast<WindowEntry*>(data);
                             const auto& on_close = entry->desktop->options_.on_close_request;
                             // TRUE keeps the window. Without a callback, or when it returns
                             // false, GTK goes on to destroy the window.
                             return on_close && on_close(entry->config.label);
                         }),
                         &entry);
        g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* entry = static_cast<WindowEntry*>(data);
                             // GTK frees the window and the view inside it, so both pointers are
                             // cleared together. From then on exists() is false, events skip the
                             // entry and its state is no longer captured.
                             entry->window = nullptr;
                             entry->view = nullptr;
                         }),
                         &entry);
        // One handler serves both focus signals and tells them apart by event->in. The event goes
        // to this window's page alone, and FALSE lets GTK carry on with its own focus handling.
        auto on_focus = +[](GtkWidget*, GdkEventFocus* event, gpointer data) -> gboolean {
            auto* entry = static_cast<WindowEntry*>(data);
            entry->desktop->emit(entry->config.label, "velunor://focus", Json{{"focused", event->in != 0}});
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

    void automation_started(WebKitAutomationSession* session) {
        g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
        webkit_application_info_set_name(info, options_.product_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        // Parts that are missing or not numeric keep their 0: "1.4.2" gives 1, 4, 2, while "2.1"
        // gives 2, 1, 0.
        std::sscanf(options_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        // An automation session is handed the main window's existing view instead of a new one, so
        // it drives the page the user would see.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                             auto* desktop = static_cast<LinuxDesktop*>(self);
                             return desktop->windows_.empty() ? nullptr : desktop->windows_.front()->view;
                         }),
                         this);
    }

    void save_window_state() {
        // Starts from the states read at launch, so a remembered window that was not built or was
        // destroyed in this run keeps its earlier record instead of vanishing from the file.
        std::map<std::string, WindowState> states = saved_state_;
        for (auto& entry : windows_) {
            if (!entry->config.remember_state || !entry->window) continue;
            WindowState state = linux_desktop::capture_window_state(entry->window, entry->fullscreen);
            // A hidden window has no place of its own to capture, so the one noted by hide() is
            // used. That was taken while the window was visible, so the flag is set to false
            // again.
            if (!state.visible && entry->hidden_at) {
                state = *entry->hidden_at;
                state.visible = false;
            }
            states[entry->config.label] = state;
        }
        linux_desktop::write_window_state(state_file_, states);
    }

    // Created at first use, including by unregister_shortcuts(). The callback captures this
    // object, which is sound because shortcuts_ is a member and goes away with it.
    linux_desktop::X11Shortcuts& shortcuts() {
        if (!shortcuts_) {
            shortcuts_ = std::make_unique<linux_desktop::X11Shortcuts>([this](ShortcutState state) {
                if (options_.on_shortcut) options_.on_shortcut(state);
            });
        }
        return *shortcuts_;
    }

    DesktopOptions options_;
    GObjectPtr<GtkApplication> app_;
    // From before GTK starts (GDK's) or once it has opened an X display (WebKit's) until the
    // first view exists.
    std::optional<linux_desktop::GpuProbeOff> gdk_probe_off_;
    std::optional<linux_desktop::GpuProbeOff> egl_probe_off_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebView> main_view_;  // held from its start until its window takes it
    // The main window is at the front; realize() and the shared web process depend on that.
    std::vector<std::unique_ptr<WindowEntry>> windows_;
    std::filesystem::path state_file_;
    // As read at launch, and not updated afterwards: realize() looks up places in it and
    // save_window_state() works on a copy.
    std::map<std::string, WindowState> saved_state_;
    bool started_ = false;
    bool pending_scheduled_ = false;
    // Empty means the start succeeded; run() checks it before the exit status.
    std::string start_error_;
    int exit_status_ = 0;
    std::unique_ptr<linux_desktop::StatusNotifierTray> tray_;
    std::unique_ptr<linux_desktop::X11Shortcuts> shortcuts_;
};

}  // namespace

// Stores the options and touches neither GTK nor the display; the start itself happens in run().
std::unique_ptr<Desktop> Desktop::create(DesktopOptions options) {
    return std::make_unique<LinuxDesktop>(std::move(options));
}

}  // namespace velunor::platform
