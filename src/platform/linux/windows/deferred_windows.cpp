// Hidden windows (the quick-ask window) are built after the main page has painted: both pages
// share one web process, and the hidden page's scripts would otherwise run in the middle of the
// main page's start. Anything that needs such a window earlier builds it at once (built()).
#include "platform/linux/desktop/linux_desktop.h"
#include "platform/linux/desktop/start_trace.h"
#include "platform/linux/webview/page_scripts.h"

namespace velunor::platform::linux_desktop {

void LinuxDesktop::build_pending_after_load(WebKitWebView* main_view) {
    g_signal_connect(main_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         auto* desktop = static_cast<LinuxDesktop*>(self);
                         if (event != WEBKIT_LOAD_FINISHED || desktop->pending_scheduled_) return;
                         desktop->pending_scheduled_ = true;
                         desktop->build_pending_after_paint();
                     }),
                     this);
}

void LinuxDesktop::build_pending_after_paint() {
    WebKitWebView* main_view = windows_.front()->view;
    if (!main_view) {
        build_pending();
        return;
    }
    webkit_web_view_call_async_javascript_function(
        main_view, kFirstPaintScript, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            trace_start_stage("pending-built");
            static_cast<LinuxDesktop*>(self)->build_pending();
        },
        this);
}

void LinuxDesktop::build_pending() {
    for (auto& entry : windows_) {
        if (entry->pending) realize(*entry);
    }
}

}  // namespace velunor::platform::linux_desktop
