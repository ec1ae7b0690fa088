#include "platform/linux/desktop/clipboard.h"

#include <gtk/gtk.h>

#include "platform/linux/glib_owner.h"

namespace velunor::platform::linux_desktop {

namespace {

enum Target : guint { text_target, hint_target };

constexpr const char* kSecretKey = "velunor-secret";

// The entries of a target list, as the clipboard takes them.
struct TargetTable {
    explicit TargetTable(GtkTargetList* list) : entries(gtk_target_table_new_from_list(list, &count)) {}
    ~TargetTable() { gtk_target_table_free(entries, count); }
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;
    gint count = 0;
    GtkTargetEntry* entries;
};

// The clipboard asks the owner, an object of its own per secret, for the data of a target.
void offer_secret(GtkClipboard*, GtkSelectionData* selection, guint target, gpointer owner) {
    const auto* text = static_cast<const std::string*>(g_object_get_data(G_OBJECT(owner), kSecretKey));
    if (target == hint_target) {
        static constexpr char kHint[] = "secret";
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(kHint), sizeof kHint - 1);
    } else {
        gtk_selection_data_set_text(selection, text->c_str(), static_cast<gint>(text->size()));
    }
}

}  // namespace

void write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
}

void write_clipboard_secret(const std::string& text, std::chrono::milliseconds lifetime) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_autoptr(GtkTargetList) list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, text_target);
    gtk_target_list_add(list, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 0, hint_target);
    const TargetTable targets(list);

    // The owner carries the text; the timer below holds it, and with it the text, to the end.
    GObjectPtr<GObject> owner = adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    g_object_set_data_full(owner.get(), kSecretKey, new std::string(text),
                           +[](gpointer secret) { delete static_cast<std::string*>(secret); });
    // Set with an owner and no storable targets, so neither a store nor GTK at exit hands it to
    // the clipboard manager.
    gtk_clipboard_set_with_owner(clipboard, targets.entries, static_cast<guint>(targets.count), offer_secret,
                                 +[](GtkClipboard*, gpointer) {}, owner.get());

    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(lifetime.count()),
        +[](gpointer owner) -> gboolean {
            // Whatever was put on the clipboard since (here or by another program) stays.
            GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            if (gtk_clipboard_get_owner(clipboard) == owner) gtk_clipboard_clear(clipboard);
            return G_SOURCE_REMOVE;
        },
        owner.release(), g_object_unref);
}

}  // namespace velunor::platform::linux_desktop
