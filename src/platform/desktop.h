// The desktop window shell: the application with its single-instance guard, the configured
// windows with their webviews, the page served from memory, and the bridge. Free of any OS
// header; the implementation lives in the platform folder of each system.
#pragma once

#include <cstdint>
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

// A notification of the program's on the desktop. A later one with the same id takes the
// earlier one's place; its default action opens `conversation` (on_notice_opened).
struct Notice {
    std::string id;
    std::string title;
    std::string body;
    std::int64_t conversation = 0;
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
    // A start asking the running instance for something: `action` names what the start's
    // command line asked for (empty for a plain second start). Also called once for the first
    // start itself when `launch_action` is set, after setup. Main loop.
    std::function<void(const std::string& action, const Activation& activation)> on_launch;
    std::string launch_action;  // what this start's own command line asks for; empty: nothing
    // The paths of files the user dropped on a window, as the page receives them. Main loop.
    std::function<void(const std::vector<std::string>& paths)> on_files_dropped;
    // A close request on a window (its close button, Alt+F4); true cancels the close. Main loop.
    std::function<bool(const std::string& label)> on_close_request;
    // Every press and release of the registered global shortcut. Main loop.
    std::function<void(ShortcutState, const Activation&)> on_shortcut;
    // The default action of a notice: the conversation it names. The number comes from the
    // desktop's notification service or any program on the session bus, so it is unchecked.
    // Main loop.
    std::function<void(std::int64_t conversation)> on_notice_opened;
    // What the shortcut does, for a desktop that shows the user the shortcuts it binds.
    std::string shortcut_description;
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
    // A secret (a new API key): kept out of clipboard histories and taken off the clipboard
    // after a while if nothing else was put there since.
    virtual void write_secret_to_clipboard(const std::string& text) = 0;
    // http(s), mailto and tel only; other schemes are refused. Hands the URL to the default
    // program of its scheme.
    virtual void open_url(const std::string& url) = 0;

    // Shows `notice` through the desktop's notification service; nothing where there is none.
    virtual void send_notice(const Notice& notice) = 0;

    // The desktop's save dialog, modal to `window`, proposing `file_name` in the user's documents
    // folder and asking before it replaces a file. `done` runs once on the main loop with the
    // chosen path, or with nothing when the user cancels (or another save dialog is open).
    virtual void choose_save_path(const std::string& window, const std::string& file_name,
                                  std::function<void(std::optional<std::string> path)> done) = 0;
    // The print dialog for the page of `window`, modal to it; the page prints as its print style
    // lays it out at the moment printing starts. Printing to a file proposes `file_name` in the
    // user's documents folder. `done` runs once on the main loop when the dialog is cancelled or
    // printing has ended, with the reason when printing failed.
    virtual void print_page(const std::string& window, const std::string& file_name,
                            std::function<void(std::optional<std::string> failure)> done) = 0;

    // The notification-area icon with its menu, created once; an error text when it cannot be.
    virtual std::optional<std::string> create_tray(TrayConfig config) = 0;

    // The one system-wide shortcut of the program. `done` runs once on the main loop, maybe
    // before this returns, with nothing once the shortcut is in force, else the system's reason
    // for refusing it; a desktop portal may first ask the user. Registering does not release an
    // earlier shortcut: unregister first.
    virtual void register_shortcut(const Shortcut& shortcut,
                                   std::function<void(std::optional<std::string> refusal)> done) = 0;
    virtual std::optional<std::string> unregister_shortcuts() = 0;
};

}  // namespace velunor::platform
