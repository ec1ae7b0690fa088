#include "platform/linux/webview/web_view.h"

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "platform/linux/storage/app_dirs.h"
#include "platform/linux/webview/bridge_runtime.h"
#include "platform/linux/webview/page_documents.h"
#include "platform/linux/webview/page_origin.h"

namespace velunor::platform::linux_desktop {

namespace {
constexpr guint kWebProcessMemoryLimitMb = 300;
}

GObjectPtr<WebKitWebContext> create_web_context(const WebContextOptions& options) {
    // WebKit makes its folders 0755 and some files (HSTS) 0644: they live inside ours.
    ensure_private_dir(options.data_dir);
    ensure_private_dir(options.cache_dir);
    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(),
        nullptr);
    // WebKit's default limit is the machine's memory up to 3 GB, and below a third of it a web
    // process never gives back what it has freed: a page kept open for weeks in the tray grew by
    // half a megabyte an answer. At 300 MB the process lets go of caches above 100 MB and of more
    // above 150 MB, checked every 30 s; it is never killed for its size.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
    auto context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                         "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    if (options.automation) webkit_web_context_set_automation_allowed(context.get(), TRUE);
    // Nothing is ever saved from a page: a download would fetch past the navigation lock.
    g_signal_connect(context.get(), "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         webkit_download_cancel(download);
                     }),
                     nullptr);
    return context;
}

std::string new_window_key() {
    std::random_device entropy;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(entropy()));
        key += part;
    }
    return key;
}

namespace {

GObjectPtr<WebKitUserContentManager> page_content(const WebViewOptions& options) {
    auto content = adopt(webkit_user_content_manager_new());
    const std::string runtime = bridge_runtime_for(options.window_label, options.window_key);
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), options.message_handler.c_str(), nullptr);
    return content;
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

// Only the editing entries and a link's copy entry; the rest of WebKit's menu (open or download
// a link or an image, reload, navigation, the inspector unless asked for) would act past the
// navigation lock or show what the page should not.
gboolean limit_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    const auto kept = [](WebKitContextMenuItem* item) {
        if (webkit_context_menu_item_is_separator(item)) return true;
        switch (webkit_context_menu_item_get_stock_action(item)) {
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
        if (!kept(entry)) removed.push_back(entry);
    }
    for (auto* entry : removed) webkit_context_menu_remove(menu, entry);
    // Separators only between entries.
    removed.clear();
    bool previous_separator = true;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        if (separator && (previous_separator || !item->next)) removed.push_back(entry);
        previous_separator = separator;
    }
    for (auto* entry : removed) webkit_context_menu_remove(menu, entry);
    return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

// Both pages share one web process; when it ends (a crash, kill -9, memory pressure) each page
// is loaded again instead of leaving a frozen window until restart.
void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_load_uri(view, kStartPage);
}

GObjectPtr<WebKitSettings> page_settings() {
    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings.get(), inspector_enabled());
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                                g_getenv("VELUNOR_CONSOLE") != nullptr);
    return settings;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related, const WebViewOptions& options) {
    auto content = page_content(options);
    auto settings = page_settings();
    GObject* view =
        related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                        content.get(), "settings", settings.get(), nullptr))
                : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                        options.automation, nullptr));
    auto* web_view = WEBKIT_WEB_VIEW(view);
    g_signal_connect(web_view, "context-menu", G_CALLBACK(limit_context_menu), nullptr);
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(reload_after_crash), nullptr);
    count_documents(web_view);
    if (options.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web_view, &clear);
    }
    return web_view;
}

}  // namespace velunor::platform::linux_desktop
