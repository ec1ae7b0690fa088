// Building a window: its GtkWindow from the configuration, its web view (the quick-ask view
// shares the main view's web process), the bridge, file drops, the navigation lock, and the
// window's signals (close requests, focus changes, fullscreen).
#include "platform/events.h"
#include "platform/linux/desktop/linux_desktop.h"

#include "platform/linux/desktop/start_trace.h"
#include "platform/linux/shortcuts/held_keys.h"
#include "platform/linux/webview/file_drops.h"
#include "platform/linux/webview/navigation_policy.h"
#include "platform/linux/webview/page_origin.h"
#include "platform/linux/webview/web_view.h"
#include "platform/linux/webview/zoom_keys.h"

namespace velunor::platform::linux_desktop {

// Never builds anything, so it suits queries that must not start a page. The pointer stays good
// while windows_ grows, since the vector holds owners of the entries and not the entries
// themselves.
WindowEntry* LinuxDesktop::find(const std::string& label) {
    for (auto& entry : windows_) {
        if (entry->config.label == label) return entry.get();
    }
    return nullptr;
}

// realize() clears pending, so a second call returns the same window. A destroyed window is not
// built again: its entry comes back with null pointers.
WindowEntry* LinuxDesktop::built(const std::string& label) {
    WindowEntry* entry = find(label);
    if (entry && entry->pending) realize(*entry);
    return entry;
}

// Null both for an unknown label and for a window that was destroyed; asking for a pending one
// builds it.
GtkWindow* LinuxDesktop::window_of(const std::string& label) {
    WindowEntry* entry = built(label);
    return entry ? entry->window : nullptr;
}

GtkWindow* LinuxDesktop::create_gtk_window(const WindowConfig& config) {
    GtkWidget* widget = gtk_application_window_new(app_.get());
    auto* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    // One positive minimum is enough to set the hint; a side left at 0 then goes in as 0.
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
    // The alpha visual has to be chosen before GTK creates the window's native surface. On a
    // screen that offers none the default visual stays. App-paintable keeps the theme from filling
    // the background behind the page.
    if (config.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
            gtk_widget_set_visual(widget, visual);
        }
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    return window;
}

void LinuxDesktop::create_window(const WindowConfig& config) {
    auto entry = std::make_unique<WindowEntry>();
    entry->config = config;
    entry->desktop = this;
    entry->key = new_window_key();
    // A hidden window's page would share the web process with the main page while that one
    // starts: it is built once the main page has painted.
    const bool deferred = !config.visible;
    // The entry joins the list before it is realized, because realize() tells the main window by
    // its place at the front. The first window created is therefore the main one, and its view has
    // to exist before others can relate to it.
    WindowEntry& made = *windows_.emplace_back(std::move(entry));
    if (deferred) {
        made.pending = true;
    } else {
        realize(made);
    }
}

// Turns an entry into a live window, at once for a visible one and later through build_pending()
// or built() for a deferred one. Handlers are connected before the page load and the presentation
// at the end, so early messages, navigations and window events find them in place. They keep a raw
// pointer to the entry, which must outlive the widgets.
void LinuxDesktop::realize(WindowEntry& made) {
    WindowEntry* entry = &made;
    const bool main = entry == windows_.front().get();
    // Cleared before the work begins, so that a lookup through built() in the meantime does not
    // start a second build.
    entry->pending = false;
    const WindowConfig& config = entry->config;
    entry->window = create_gtk_window(config);
    track_held_keys(entry->window);
    add_zoom_actions(GTK_APPLICATION_WINDOW(entry->window));

    // The quick-ask view shares the main view's web process: one process for both pages.
    if (!main) entry->view = create_web_view(context_.get(), windows_.front()->view,
                                             {
                                                 .window_label = config.label,
                                                 .window_key = entry->key,
                                                 .message_handler = kHandlerName,
                                                 .transparent = config.transparent,
                                                 .automation = options_.automation,
                                             });
    connect_bridge(*entry);
    keep_on_own_origin(entry->view);
    // Each drag event goes on to the page, but only an actual drop hands its paths to the program,
    // and it does so before the page hears of it.
    deliver_file_drops(GTK_WIDGET(entry->view), [entry](const FileDrag& drag) {
        auto& options = entry->desktop->options_;
        if (drag.type == FileDrag::drop && options.on_files_dropped) options.on_files_dropped(drag.paths);
        entry->desktop->emit(entry->config.label, events::kDragDrop, drag.payload());
    });
    connect_window_signals(*entry);
    gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(entry->view));
    // The container holds its own reference by now, so main_view_ can give up its hold. Doing this
    // before the add could destroy the view.
    if (main) main_view_.reset();
    gtk_widget_show(GTK_WIDGET(entry->view));

    // Saved geometry replaces the configured size and placement, after being fitted to the present
    // monitors. It is applied before the window is presented, so the window does not jump after
    // appearing.
    if (config.remember_state) {
        if (auto saved = saved_state_.find(config.label); saved != saved_state_.end()) {
            apply_window_state(entry->window, fit_to_monitors(entry->window, saved->second));
        }
    }
    if (main) trace_main_window_mapped(entry->window);
    if (main) build_pending_after_load(entry->view);
    // Comes after the bridge and the navigation lock are connected, so the page cannot send a
    // message or navigate ahead of them. The main view's load is not started here.
    if (!main) webkit_web_view_load_uri(entry->view, kStartPage);
    // A deferred window stays hidden even once built, until it is shown by label.
    if (config.visible) gtk_window_present(entry->window);
}

// The signal's detail is the handler name, so it must match the name the view's content manager
// registered, or no message arrives here.
void LinuxDesktop::connect_bridge(WindowEntry& entry) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(entry.view);
    const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(content, signal.c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         auto* entry = static_cast<WindowEntry*>(data);
                         // Label and key come from the entry, not from the message, so a page
                         // cannot pass itself off as another window by what it sends.
                         receive_page_message(*entry->desktop, entry->config.label, entry->key, entry->view, message,
                                              reply, entry->desktop->options_.on_invoke);
                         // TRUE tells WebKit the message is taken care of, which lets the reply be
                         // given later than this call.
                         return TRUE;
                     }),
                     &entry);
}

void LinuxDesktop::connect_window_signals(WindowEntry& entry) {
    GtkWidget* widget = GTK_WIDGET(entry.window);
    g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* entry = static_cast<WindowEntry*>(data);
                         const auto& on_close = entry->desktop->options_.on_close_request;
                         // True stops GTK from destroying the window, so the callback can hide it
                         // instead. With no callback set the result is false and the close goes
                         // ahead.
                         return on_close && on_close(entry->config.label);
                     }),
                     &entry);
    // The entry itself stays in windows_. Nulling its pointers is what makes lookups by label
    // report the window as gone instead of touching freed widgets.
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* entry = static_cast<WindowEntry*>(data);
                         entry->window = nullptr;
                         entry->view = nullptr;
                     }),
                     &entry);
    // One handler serves both focus signals, as the event itself says which it is. FALSE lets GTK
    // go on with its own focus handling.
    auto on_focus = +[](GtkWidget*, GdkEventFocus* event, gpointer data) -> gboolean {
        auto* entry = static_cast<WindowEntry*>(data);
        entry->desktop->emit(entry->config.label, events::kWindowFocus, Json{{"focused", event->in != 0}});
        return FALSE;
    };
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), &entry);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), &entry);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                         // Taken from the whole new state and not from what changed, so another
                         // change during fullscreen, such as losing focus, keeps it true. hide()
                         // passes the flag on when it captures the window's state.
                         static_cast<WindowEntry*>(data)->fullscreen =
                             (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                         return FALSE;
                     }),
                     &entry);
}

}  // namespace velunor::platform::linux_desktop
