#include "platform/linux/shortcuts/held_keys.h"

#include <set>

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kKey = "velunor-held-keys";
constexpr guint kLongestWaitMs = 500;

struct HeldKeys {
    GtkWindow* window = nullptr;
    std::set<guint16> down;  // hardware key codes
    guint pending_hide = 0;  // the fallback timer of a waiting hide, or 0

    ~HeldKeys() { cancel(); }

    void cancel() {
        if (pending_hide != 0) g_source_remove(pending_hide);
        pending_hide = 0;
    }

    void hide_now() {
        cancel();
        gtk_widget_hide(GTK_WIDGET(window));
    }
};

HeldKeys* held_keys_of(GtkWindow* window) {
    return static_cast<HeldKeys*>(g_object_get_data(G_OBJECT(window), kKey));
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* keys = static_cast<HeldKeys*>(data);
    if (event->type == GDK_KEY_PRESS) {
        keys->down.insert(event->hardware_keycode);
        return FALSE;  // the window's own handling goes on
    }
    keys->down.erase(event->hardware_keycode);
    if (!keys->down.empty() || keys->pending_hide == 0) return FALSE;
    // The release that lets the window go stops here. The web view answers a key its page leaves
    // alone by handing the event back to GTK and letting the next one through unread; the window
    // is hidden by the time that event comes back, GTK drops it, and the key the view then lets
    // through is the first one pressed after the window shows again.
    keys->hide_now();
    return TRUE;
}

}  // namespace

void track_held_keys(GtkWindow* window) {
    auto* keys = new HeldKeys{window};
    g_object_set_data_full(G_OBJECT(window), kKey, keys, [](gpointer data) { delete static_cast<HeldKeys*>(data); });
    // The handlers go with the window, before its data does.
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), keys);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), keys);
}

void hide_when_keys_are_up(GtkWindow* window) {
    HeldKeys* keys = held_keys_of(window);
    if (!keys || keys->down.empty()) {
        if (keys) keys->cancel();
        gtk_widget_hide(GTK_WIDGET(window));
        return;
    }
    if (keys->pending_hide != 0) return;
    keys->pending_hide = g_timeout_add(kLongestWaitMs, +[](gpointer data) -> gboolean {
        auto* keys = static_cast<HeldKeys*>(data);
        keys->pending_hide = 0;  // this source ends with the call
        keys->down.clear();
        gtk_widget_hide(GTK_WIDGET(keys->window));
        return G_SOURCE_REMOVE;
    }, keys);
}

void cancel_pending_hide(GtkWindow* window) {
    if (HeldKeys* keys = held_keys_of(window)) keys->cancel();
}

}  // namespace velunor::platform::linux_desktop
