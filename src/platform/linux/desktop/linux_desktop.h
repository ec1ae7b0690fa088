// The desktop window shell on Linux, as the files that define it share it: GtkApplication
// (single instance over D-Bus), one GtkWindow with a WebKitWebView per configured window, and
// the lifecycle from start to "Sair". Its members are defined by concern:
//   desktop/linux_desktop.cpp           start, a later start's request, the tray, the shortcut,
//                                       the save and print dialogs, "Sair" and the window state
//                                       it saves, WebDriver sessions
//   windows/desktop_window.cpp          building a window and its view, and the signals of both
//   windows/desktop_window_actions.cpp  what the program does with a window (show, hide, focus, ...)
//   windows/deferred_windows.cpp        hidden windows built once the main page has painted
// The page bridge, the asset scheme, the navigation policy and file drops live in webview/. Not
// for use outside src/platform/linux/: the program sees platform::Desktop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/desktop/gpu_probe.h"
#include "platform/linux/desktop/launch_requests.h"
#include "platform/linux/desktop/notices.h"
#include "platform/linux/glib_owner.h"
#include "platform/linux/shortcuts/global_shortcuts.h"
#include "platform/linux/tray/status_notifier.h"
#include "platform/linux/webview/page_bridge.h"
#include "platform/linux/windows/window_state.h"

namespace velunor::platform::linux_desktop {

class LinuxDesktop;

struct WindowEntry {
    WindowConfig config;
    GtkWindow* window = nullptr;  // owned by GTK's list of toplevels; null once destroyed
    WebKitWebView* view = nullptr;
    LinuxDesktop* desktop = nullptr;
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

class LinuxDesktop : public Desktop, public PageTarget {
public:
    explicit LinuxDesktop(DesktopOptions options) : options_(std::move(options)) {}

    // linux_desktop.cpp
    int run(std::string& error) override;
    void quit(int status) override;
    void write_clipboard(const std::string& text) override;
    void write_secret_to_clipboard(const std::string& text) override;
    void open_url(const std::string& url) override;
    std::optional<std::string> create_tray(TrayConfig config) override;
    void send_notice(const Notice& notice) override;
    void choose_save_path(const std::string& window, const std::string& file_name,
                          std::function<void(std::optional<std::string>)> done) override;
    void print_page(const std::string& window, const std::string& file_name,
                    std::function<void(std::optional<std::string>)> done) override;
    void register_shortcut(const Shortcut& shortcut, std::function<void(std::optional<std::string>)> done) override;
    std::optional<std::string> unregister_shortcuts() override;
    void emit(const std::optional<std::string>& target, std::string_view event, const Json& payload) override;
    void evaluate_in(const std::string& window, const std::string& script) override;

    // desktop_window_actions.cpp
    bool exists(const std::string& label) override;
    void show(const std::string& label) override;
    void hide(const std::string& label) override;
    void unminimize(const std::string& label) override;
    void focus(const std::string& label, const Activation& activation) override;
    std::optional<bool> is_visible(const std::string& label) override;
    std::optional<bool> is_active(const std::string& label) override;
    std::optional<Rect> monitor_of(const std::string& label) override;
    std::optional<int> outer_width(const std::string& label) override;
    void move(const std::string& label, int x, int y) override;
    void set_size(const std::string& label, int width, int height) override;

private:
    // linux_desktop.cpp
    void activate();
    std::optional<std::string> build();
    void start_main_page();
    void automation_started(WebKitAutomationSession* session);
    void save_window_state();
    GlobalShortcuts& shortcuts();
    // What the launcher handed this start for the window it raises.
    Activation launch_activation() const;
    void evaluate(WindowEntry& entry, const std::string& script);

    // desktop_window.cpp
    WindowEntry* find(const std::string& label);
    // The entry, its window built first when it was pending.
    WindowEntry* built(const std::string& label);
    GtkWindow* window_of(const std::string& label);
    GtkWindow* create_gtk_window(const WindowConfig& config);
    void create_window(const WindowConfig& config);
    void realize(WindowEntry& entry);
    void connect_bridge(WindowEntry& entry);
    void connect_window_signals(WindowEntry& entry);

    // deferred_windows.cpp
    void build_pending_after_load(WebKitWebView* main_view);
    void build_pending_after_paint();
    void build_pending();

    DesktopOptions options_;
    GObjectPtr<GtkApplication> app_;
    // From before GTK starts (GDK's) or once it has opened an X display (WebKit's) until the
    // first view exists.
    std::optional<GpuProbeOff> gdk_probe_off_;
    std::optional<GpuProbeOff> egl_probe_off_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebView> main_view_;  // held from its start until its window takes it
    std::vector<std::unique_ptr<WindowEntry>> windows_;
    std::filesystem::path state_file_;
    std::map<std::string, WindowState> saved_state_;
    bool started_ = false;
    bool pending_scheduled_ = false;
    std::string start_error_;
    int exit_status_ = 0;
    std::unique_ptr<StatusNotifierTray> tray_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    LauncherTokens launcher_;
};

// The name the page's runtime posts its messages to.
inline constexpr const char* kHandlerName = "velunor";

}  // namespace velunor::platform::linux_desktop
