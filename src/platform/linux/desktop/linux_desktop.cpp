// The desktop's lifecycle: start (the GPU probes off, GTK, the application, the main page before
// the windows), a second start, the tray and the shortcut, and "Sair" with the window state it
// saves. The rest of LinuxDesktop is in the files linux_desktop.h names.
#include "platform/linux/desktop/linux_desktop.h"

#include <glib-unix.h>
#include <gdk/gdkx.h>

#include <csignal>
#include <cstdio>

#include "platform/linux/desktop/clipboard.h"
#include "platform/linux/desktop/external_uri.h"
#include "platform/linux/desktop/loop_report.h"
#include "platform/linux/desktop/start_trace.h"
#include "platform/linux/storage/app_dirs.h"
#include "platform/linux/webview/asset_scheme.h"
#include "platform/linux/webview/page_envelope.h"
#include "platform/linux/webview/page_origin.h"
#include "platform/linux/webview/page_printing.h"
#include "platform/linux/webview/web_view.h"
#include "platform/linux/webview/zoom_keys.h"
#include "platform/linux/windows/save_dialog.h"

namespace velunor::platform {

// The program gets only the abstract Desktop; the options are moved in and live as long as the
// shell, which reads them throughout its life.
std::unique_ptr<Desktop> Desktop::create(DesktopOptions options) {
    return std::make_unique<linux_desktop::LinuxDesktop>(std::move(options));
}

namespace linux_desktop {

int LinuxDesktop::run(std::string& error) {
    trace_start_stage("shell");
    launcher_ = LauncherTokens::from_environment();
    gdk_probe_off_.emplace(GpuProbe::gdk_gl);
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // process, so the caller gets an error text.
    if (!gtk_init_check(nullptr, nullptr)) {
        error = "não foi possível abrir o display";
        return 1;
    }
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) egl_probe_off_.emplace(GpuProbe::webkit_egl);
    trace_start_stage("gtk-ready");
    app_ = adopt(gtk_application_new(options_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    // GApplication emits this once the loop starts in the first instance and again for later
    // activations; activate() tells the two apart by started_.
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         static_cast<LinuxDesktop*>(self)->activate();
                     }),
                     this);
    GApplication* application = G_APPLICATION(app_.get());
    accept_launch_requests(application, [this](const LaunchRequest& request) {
        // A request that arrives before activate() has set started_ is dropped, not queued.
        if (started_ && options_.on_launch) options_.on_launch(request.action, request.activation);
    });
    accept_notice_actions(application, [this](std::int64_t conversation) {
        if (started_ && options_.on_notice_opened) options_.on_notice_opened(conversation);
    });
    // A later start hands its request to the running instance and ends. Without a session bus
    // there is no running instance to find: this one runs.
    if (g_application_register(application, nullptr, nullptr) && g_application_get_is_remote(application)) {
        // A plain second start sends an empty action; the token still travels with it, so the
        // running instance can raise its window with focus.
        send_launch_request(application, {options_.launch_action, launch_activation()});
        return 0;
    }
    // A polite stop (session end, kill) leaves like "Sair": the window state is saved.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // GLib runs this callback from the main loop, not inside the signal handler, so quit() is
        // free to query windows and write files. The source is removed after its first signal.
        g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
            static_cast<LinuxDesktop*>(self)->quit(0);
            return G_SOURCE_REMOVE;
        }, this);
    }
    report_loop_on_signal();
    const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    // After a usual start both guards are already gone, ended by start_main_page(), and resetting
    // an empty optional does nothing. These lines matter when the loop ends before the first view
    // was made.
    egl_probe_off_.reset();
    gdk_probe_off_.reset();
    if (!start_error_.empty()) {
        error = start_error_;
        return 1;
    }
    // Once started, the status given to quit() wins: after quit(3) this returns 3, whatever
    // g_application_run returned. If the loop ended without an activation, GApplication's own
    // status is passed on.
    return started_ ? exit_status_ : status;
}

void LinuxDesktop::quit(int status) {
    exit_status_ = status;
    // The state is captured before the application is told to stop, while the windows can still be
    // asked for it. g_application_quit then ends the loop in spite of the hold taken in
    // activate().
    save_window_state();
    g_application_quit(G_APPLICATION(app_.get()));
}

void LinuxDesktop::write_clipboard(const std::string& text) { write_clipboard_text(text); }

void LinuxDesktop::write_secret_to_clipboard(const std::string& text) { write_clipboard_secret(text); }

void LinuxDesktop::open_url(const std::string& url) { open_external_uri(url); }

std::optional<std::string> LinuxDesktop::create_tray(TrayConfig config) {
    auto tray = StatusNotifierTray::create(std::move(config));
    // On failure the error goes back to the caller and tray_ keeps what it held before.
    if (!tray) return tray.error();
    tray_ = std::move(*tray);
    return std::nullopt;
}

void LinuxDesktop::register_shortcut(const Shortcut& shortcut, std::function<void(std::optional<std::string>)> done) {
    shortcuts().register_shortcut(shortcut, std::move(done));
}

std::optional<std::string> LinuxDesktop::unregister_shortcuts() { return shortcuts().unregister_all(); }

GlobalShortcuts& LinuxDesktop::shortcuts() {
    // Made on first use, so a program that never touches shortcuts never creates the object. The
    // callback captures this, which owns shortcuts_.
    if (!shortcuts_) {
        shortcuts_ = std::make_unique<GlobalShortcuts>(
            options_.identifier, options_.shortcut_description, [this](ShortcutState state, const Activation& activation) {
                if (options_.on_shortcut) options_.on_shortcut(state, activation);
            });
    }
    return *shortcuts_;
}

Activation LinuxDesktop::launch_activation() const {
    GdkDisplay* display = gdk_display_get_default();
    // Any display that is not X11 is treated as Wayland. With no display at all the flag is false
    // and the startup id is used.
    return {.token = launcher_.for_display(display && !GDK_IS_X11_DISPLAY(display))};
}

void LinuxDesktop::emit(const std::optional<std::string>& target, std::string_view event, const Json& payload) {
    // The script is built once and run in each matching view; without a target it goes to all of
    // them. Entries that have no view yet are skipped, and the event is not kept for them.
    const std::string script = event_script(event, payload);
    for (auto& entry : windows_) {
        if (entry->view && (!target || entry->config.label == *target)) evaluate(*entry, script);
    }
}

void LinuxDesktop::send_notice(const Notice& notice) {
    if (app_) send_desktop_notice(G_APPLICATION(app_.get()), notice);
}

void LinuxDesktop::choose_save_path(const std::string& window, const std::string& file_name,
                                    std::function<void(std::optional<std::string>)> done) {
    show_save_dialog(window_of(window), file_name, std::move(done));
}

void LinuxDesktop::print_page(const std::string& window, const std::string& file_name,
                              std::function<void(std::optional<std::string>)> done) {
    WindowEntry* entry = built(window);
    if (!entry || !entry->window || !entry->view) return done("a janela não existe");
    print_page_of(entry->view, entry->window, documents_dir() / file_name, std::move(done));
}

void LinuxDesktop::evaluate_in(const std::string& window, const std::string& script) {
    // An unknown label or an entry without a view drops the script silently, unlike print_page(),
    // which reports a missing window through its callback.
    if (WindowEntry* entry = find(window); entry && entry->view) evaluate(*entry, script);
}

void LinuxDesktop::evaluate(WindowEntry& entry, const std::string& script) {
    // With no completion callback the call returns without waiting for the script, and its result
    // is discarded. The length is passed explicitly, so the text need not be measured again.
    webkit_web_view_evaluate_javascript(entry.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void LinuxDesktop::activate() {
    if (started_) {
        // Activated over D-Bus by another program: nothing asked for, nothing known of the user.
        if (options_.on_launch) options_.on_launch("", {});
        return;
    }
    // Set before build(), so an activation that arrives during or after it takes the branch above
    // and never builds a second time. It stays true when the build fails, which is why run() looks
    // at start_error_ before exit_status_.
    started_ = true;
    trace_start_stage("activated");
    // The program lives in the tray: hidden windows must not end the application.
    g_application_hold(G_APPLICATION(app_.get()));
    if (auto error = build(); error) {
        start_error_ = *error;
        for (auto& entry : windows_) {
            if (entry->window) gtk_widget_destroy(GTK_WIDGET(entry->window));
        }
        // This bypasses quit(), so a start that failed halfway does not overwrite the saved window
        // state.
        g_application_quit(G_APPLICATION(app_.get()));
        return;
    }
    // The first instance answers its own launch action directly, after the windows and the setup
    // are done. A plain start has an empty action and calls nothing.
    if (!options_.launch_action.empty() && options_.on_launch) {
        options_.on_launch(options_.launch_action, launch_activation());
    }
}

std::optional<std::string> LinuxDesktop::build() {
    const auto data_dir = app_data_dir(options_.identifier);
    state_file_ = data_dir / ".window-state.json";
    saved_state_ = read_window_state(state_file_);

    start_main_page();
    bind_zoom_keys(app_.get());

    if (!options_.icon_png.empty()) {
        // The stream borrows the icon's bytes, as no free function is given; options_ outlives it.
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
            options_.icon_png.data(), static_cast<gssize>(options_.icon_png.size()), nullptr);
        g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
        // Returning here fails the whole start: activate() stores the text and run() hands it to
        // its caller.
        if (!icon) return std::string("ícone do aplicativo inválido");
        gtk_window_set_default_icon(icon);
    }

    // start_main_page() has already put the first configured window into windows_, so front() is
    // valid here and the loop over the rest begins at 1. Calling these in another order would
    // break that.
    realize(*windows_.front());
    for (std::size_t i = 1; i < options_.windows.size(); ++i) create_window(options_.windows[i]);
    trace_start_stage("windows-built");
    std::optional<std::string> error;
    // The program's setup runs last, when the configured windows have their entries. An error from
    // it ends the start just as a bad icon does.
    if (options_.setup) error = options_.setup();
    trace_start_stage("setup-done");
    return error;
}

// The web context and the main window's view, loading its page: the web process starts here
// and comes up while GTK builds the windows.
void LinuxDesktop::start_main_page() {
    context_ = create_web_context({
        .data_dir = app_data_dir(options_.identifier) / "webview",
        .cache_dir = std::filesystem::path(g_get_user_cache_dir()) / options_.identifier,
        .automation = options_.automation,
    });
    // Registered before the view exists, so the scheme is already known when the first page is
    // loaded.
    register_asset_scheme(context_.get(), {options_.resolve_asset, options_.content_security_policy});
    if (options_.automation) {
        g_signal_connect(context_.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             static_cast<LinuxDesktop*>(self)->automation_started(session);
                         }),
                         this);
    }
    auto entry = std::make_unique<WindowEntry>();
    // At least one window must be configured: front() on an empty list is undefined. The first one
    // is the main window.
    entry->config = options_.windows.front();
    entry->desktop = this;
    entry->key = new_window_key();
    entry->view = create_web_view(context_.get(), nullptr,
                                  {
                                      .window_label = entry->config.label,
                                      .window_key = entry->key,
                                      .message_handler = kHandlerName,
                                      .transparent = entry->config.transparent,
                                      .automation = options_.automation,
                                  });
    // Both guards end ahead of the load; moved below it, the web process could inherit the
    // variables they set.
    egl_probe_off_.reset();
    gdk_probe_off_.reset();
    // A new widget's reference is floating. Sinking it gives main_view_ a real one to release;
    // otherwise the container that later takes the view would claim that same reference.
    g_object_ref_sink(entry->view);
    main_view_ = adopt(entry->view);
    trace_main_page_load(entry->view);
    webkit_web_view_load_uri(entry->view, kStartPage);
    // The move leaves entry empty, so this has to come after the last use of entry->view.
    windows_.push_back(std::move(entry));
}

void LinuxDesktop::automation_started(WebKitAutomationSession* session) {
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, options_.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that sscanf cannot read keep their 0: "1.4" gives 1, 4, 0, and "2.3.1-beta" gives 2,
    // 3, 1.
    std::sscanf(options_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                         auto* desktop = static_cast<LinuxDesktop*>(self);
                         // A WebDriver session is handed the existing main view instead of a new
                         // one, or null while there is none.
                         return desktop->windows_.empty() ? nullptr : desktop->windows_.front()->view;
                     }),
                     this);
}

void LinuxDesktop::save_window_state() {
    // Starting from the states read at launch keeps the stored entry of a window that is skipped
    // below, such as one that was never built in this run.
    std::map<std::string, WindowState> states = saved_state_;
    for (auto& entry : windows_) {
        if (!entry->config.remember_state || !entry->window) continue;
        WindowState state = capture_window_state(entry->window, entry->fullscreen);
        // For a hidden window the place noted when it was hidden replaces the captured one. That
        // note may say visible, so the flag is forced to false before saving.
        if (!state.visible && entry->hidden_at) {
            state = *entry->hidden_at;
            state.visible = false;
        }
        states[entry->config.label] = state;
    }
    write_window_state(state_file_, states);
}

}  // namespace linux_desktop

}  // namespace velunor::platform
