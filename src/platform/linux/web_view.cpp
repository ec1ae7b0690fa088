/*
 * Builds the WebKitGTK objects a window's page runs in. The context, made first, carries the data
 * and cache directories; each view then gets a content manager and settings of its own. The bridge
 * script and message handler are in place before the view exists, so its first page already has
 * them.
 */
#include "platform/linux/web_view.h"

#include "platform/linux/bridge_runtime.h"

namespace velunor::platform::linux_desktop {

GObjectPtr<WebKitWebContext> create_web_context(const WebContextOptions& options) {
    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(),
        nullptr);
    auto context = adopt(webkit_web_context_new_with_website_data_manager(manager));
    // This allows automation for the context only; create_web_view marks the view itself from its
    // own options.
    if (options.automation) webkit_web_context_set_automation_allowed(context.get(), TRUE);
    return context;
}

namespace {

GObjectPtr<WebKitUserContentManager> page_content(const WebViewOptions& options) {
    auto content = adopt(webkit_user_content_manager_new());
    const std::string runtime = bridge_runtime_for(options.window_label);
    // Injection at document start puts the bridge there before the page's own scripts run;
    // embedded frames do not get it.
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The null world is the page's default one, where the script above runs too.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), options.message_handler.c_str(), nullptr);
    return content;
}

GObjectPtr<WebKitSettings> page_settings() {
    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    // Only the variable's presence counts, so even an empty value turns this on.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                                g_getenv("VELUNOR_CONSOLE") != nullptr);
    return settings;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related, const WebViewOptions& options) {
    auto content = page_content(options);
    auto settings = page_settings();
    // These links are fixed at construction, hence properties instead of setters. With a related
    // view, context goes unused: the new view shares the related one's.
    GObject* view =
        related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                        content.get(), "settings", settings.get(), nullptr))
                : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                        options.automation, nullptr));
    auto* web_view = WEBKIT_WEB_VIEW(view);
    if (options.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web_view, &clear);
    }
    // The view still has its floating reference, for its container to sink, and holds its own
    // references to the content manager and settings.
    return web_view;
}

}  // namespace velunor::platform::linux_desktop
