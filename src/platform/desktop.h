// The desktop window shell: the application with its single-instance guard, the configured
// windows with their webviews, the page served from memory, and the bridge. Free of any OS
// header; the implementation lives in the platform folder of each system.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.h"
#include "platform/shortcut.h"
#include "platform/tray.h"
#include "platform/window_host.h"

namespace velunor::platform {

struct Resource {
    std::string content_type;
    std::string bytes;
};

struct DesktopOptions {
    std::string identifier;           // names the application data directory and the bus name
    std::string product_name;
    std::string version;
    std::vector<WindowConfig> windows;  // created in this order; the first is the main window
    std::string icon_png;             // default window icon
    std::string content_security_policy;
    bool automation = false;          // let WebDriver drive the windows
    std::function<std::optional<Resource>(std::string_view path)> resolve_asset;
    std::function<void(Invocation)> on_invoke;      // main loop
    std::function<void(const Activation&)> on_second_start;  // main loop
    // The paths of files the user dropped on a window, as the page receives them. Main loop.
    std::function<void(const std::vector<std::string>& paths)> on_files_dropped;
    // A close request on a window (its close button, Alt+F4); true cancels the close. Main loop.
    std::function<bool(const std::string& label)> on_close_request;
    // Every press and release of the registered global shortcut. Main loop.
    std::function<void(ShortcutState, const Activation&)> on_shortcut;
    // Runs once on the main loop after the windows exist, before the first event; an error
    // text stops the start.
    std::function<std::optional<std::string>()> setup;
};

class Desktop : public Bridge, public WindowHost {
public:
    static std::unique_ptr<Desktop> create(DesktopOptions options);
    // Runs the event loop until quit(); returns the exit status. Start-up failures come back
    // as an error text before any loop runs.
    virtual int run(std::string& error) = 0;
    virtual void quit(int status) = 0;
    virtual void write_clipboard(const std::string& text) = 0;
    // http(s), mailto and tel only; other schemes are refused. Hands the URL to the default
    // program of its scheme.
    virtual void open_url(const std::string& url) = 0;

    // The notification-area icon with its menu, created once; an error text when it cannot be.
    virtual std::optional<std::string> create_tray(TrayConfig config) = 0;

    // The one system-wide shortcut of the program. Nothing on success, else the system's reason
    // for refusing it. Registering does not release an earlier shortcut: unregister first.
    virtual std::optional<std::string> register_shortcut(const Shortcut& shortcut) = 0;
    virtual std::optional<std::string> unregister_shortcuts() = 0;
};

}  // namespace velunor::platform
