/*
 * Turns GTK's drag signals into enter, over, drop and leave steps. The motion and drop handlers
 * can only ask for the file list; it arrives later in the data handler, which tells from the
 * shared flags whether it answers a first motion or a drop. One state per view, owned by the view,
 * links all the handlers.
 */
#include "platform/linux/webview/file_drops.h"

#include <string>
#include <vector>


namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kStateKey = "velunor-file-drops";

struct DropState {
    std::function<void(const FileDrag&)> deliver;
    // GTK sends drag-leave before drag-drop, so a leave is only reported once it is clear that
    // no drop follows.
    bool inside = false;
    // Set from drag-drop until its data arrives, as `peeking` is from the first motion; together
    // they tell the data handler what an answer is for.
    bool dropping = false;
    bool peeking = false;

    void report(FileDrag::Type type, std::vector<std::string> paths, int x, int y) const {
        deliver(FileDrag{type, std::move(paths), x, y});
    }
};

DropState& state_of(gpointer data) { return *static_cast<DropState*>(data); }

void ask_for_files(GtkWidget* view, GdkDragContext* context, guint time) {
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

std::vector<std::string> local_paths(GtkSelectionData* selection) {
    std::vector<std::string> paths;
    g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        if (g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) paths.emplace_back(path);
    }
    return paths;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    DropState& state = state_of(data);
    if (!state.inside) {
        // Ask for the file list first, so that "enter" carries the paths.
        state.inside = true;
        state.peeking = true;
        ask_for_files(view, context, time);
    } else {
        state.report(FileDrag::over, {}, x, y);
    }
    // GTK expects an answer to each motion. Returning TRUE claims the signal, which also keeps
    // WebKit's default handler from running.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data) {
    state_of(data).inside = false;
    // The reference keeps the view, and with it the attached state, alive until the idle callback
    // has run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer widget) -> gboolean {
            auto* state = static_cast<DropState*>(g_object_get_data(G_OBJECT(widget), kStateKey));
            // A set `dropping` means the leave belonged to a drop; a set `inside` means the drag
            // came back before the loop was idle.
            if (state && !state->dropping && !state->inside) state->report(FileDrag::leave, {}, 0, 0);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    state_of(data).dropping = true;
    ask_for_files(view, context, time);
    return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
    DropState& state = state_of(data);
    std::vector<std::string> paths = local_paths(selection);
    // Tested before `peeking`: if a drop comes while the first list is still awaited, the next
    // answer counts as the drop, and with both flags cleared a later one reports nothing.
    if (state.dropping) {
        state.dropping = false;
        state.inside = false;
        state.peeking = false;
        state.report(FileDrag::drop, std::move(paths), x, y);
        gtk_drag_finish(context, TRUE, FALSE, time);
    } else if (state.peeking) {
        state.peeking = false;
        state.report(FileDrag::enter, std::move(paths), x, y);
    }
    // This signal has no return value to claim it with, so the emission is stopped by name to keep
    // the data from WebKit's own handler.
    g_signal_stop_emission_by_name(view, "drag-data-received");
}

}  // namespace

nlohmann::json FileDrag::payload() const {
    // Indexed by FileDrag::Type, so the order must match the enum.
    static constexpr const char* kTypes[] = {"enter", "over", "drop", "leave"};
    return {{"type", kTypes[type]}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
}

void deliver_file_drops(GtkWidget* view, std::function<void(const FileDrag&)> deliver) {
    // Call once per view: a second call would replace the stored state and free the one the first
    // handlers still point to.
    auto* state = new DropState{std::move(deliver)};
    g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                           [](gpointer data) { delete static_cast<DropState*>(data); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace velunor::platform::linux_desktop
