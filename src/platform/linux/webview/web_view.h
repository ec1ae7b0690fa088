// The web context both windows share and the web view of each window: storage under the
// program's data directory, the injected bridge runtime, and the settings every page runs with.
#pragma once

#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/linux/glib_owner.h"

namespace velunor::platform::linux_desktop {

struct WebContextOptions {
    std::filesystem::path data_dir;   // local storage and the rest of the site data
    std::filesystem::path cache_dir;
    bool automation = false;          // let WebDriver drive the views
};

// Both folders are made owner-only first: WebKit's own files inside are not. Downloads are
// refused.
GObjectPtr<WebKitWebContext> create_web_context(const WebContextOptions& options);

// 128 random bits as hex: a window's key.
std::string new_window_key();

struct WebViewOptions {
    std::string window_label;         // filled into the bridge runtime
    std::string window_key;           // likewise: the key its messages must carry
    std::string message_handler;      // the name the runtime posts to
    bool transparent = false;
    bool automation = false;
};

// A floating reference, for the window to take. Its context menu holds only the editing
// entries and a link's copy entry, the inspector exists only in a debug build or with
// VELUNOR_INSPECTOR=1, and when its web process ends the page is loaded again. When `related` is given the view shares its
// web process (and its automation flag); otherwise it runs in `context`.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related, const WebViewOptions& options);

}  // namespace velunor::platform::linux_desktop
