// A stand-in panel for looking at the tray: a bar along the top of the screen that hosts the
// program's StatusNotifierItem, draws its icon, and opens its dbusmenu menu as a GTK menu (the
// right button, or at once with --open-menu). Used for screenshots under Xvfb.
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "status_notifier_host.h"

namespace {

using velunor::e2e::MenuEntry;
using velunor::e2e::StatusNotifierHost;

// Takes the first pixmap the item offers and reorders its bytes for GdkPixbuf; null when the
// property is missing or lists no pixmap.
GdkPixbuf* icon_of(StatusNotifierHost& host) {
    g_autoptr(GVariant) pixmaps = host.item_property("IconPixmap");
    if (!pixmaps || g_variant_n_children(pixmaps) == 0) return nullptr;
    gint32 width = 0, height = 0;
    g_autoptr(GVariant) bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    const auto* argb = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &size, 1));
    // The pixels need a buffer of their own: argb points into the variant, which is released on
    // return.
    auto* rgba = static_cast<guchar*>(g_malloc(size));
    for (gsize i = 0; i + 3 < size; i += 4) {
        // The item sends alpha first, GdkPixbuf wants it last: FF 10 20 30 becomes 10 20 30 FF.
        rgba[i] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i];
    }
    // The pixbuf keeps using rgba without copying it, so the buffer is freed by the callback when
    // the pixbuf goes. Rows are packed: 32 pixels wide means a stride of 128 bytes.
    return gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4,
                                    [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

// The signal handlers and the timer hold a plain pointer to this object, so it must stay in place
// until the main loop ends.
struct Panel {
    StatusNotifierHost host;
    GtkWidget* icon = nullptr;
    GtkWidget* menu = nullptr;

    void open_menu() {
        // The menu is rebuilt from the item's current layout at each opening, so the previous
        // widget goes first.
        if (menu) gtk_widget_destroy(menu);
        menu = gtk_menu_new();
        for (const MenuEntry& entry : host.menu()) {
            GtkWidget* item = entry.type == "separator" ? gtk_separator_menu_item_new()
                                                         : gtk_menu_item_new_with_label(entry.label.c_str());
            // The handler runs after the loop's entries are gone, so each widget carries its own
            // copy of the label, freed with the widget. That label is what click() looks the entry
            // up by.
            g_object_set_data_full(G_OBJECT(item), "label", g_strdup(entry.label.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                                 static_cast<Panel*>(data)->host.click(
                                     static_cast<const char*>(g_object_get_data(G_OBJECT(item), "label")));
                             }),
                             this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        gtk_widget_show_all(menu);
        // Pins the menu's top right corner to the icon's bottom right corner, so it hangs below
        // the bar and extends leftwards.
        gtk_menu_popup_at_widget(GTK_MENU(menu), icon, GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_EAST, nullptr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // Read after gtk_init, which takes GTK's own options out of argv.
    const bool open_at_once = argc > 1 && std::strcmp(argv[1], "--open-menu") == 0;
    Panel panel;
    if (!panel.host.wait_for_item(std::chrono::seconds(60))) return 1;

    // A popup window is not managed by the window manager, so the position and size asked for
    // below are kept.
    GtkWidget* bar = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(bar), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(bar), 1920, 36);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* clock = gtk_label_new("qua 16 dez  10:30");
    GtkWidget* button = gtk_event_box_new();
    g_autoptr(GdkPixbuf) pixbuf = icon_of(panel.host);
    panel.icon = gtk_image_new_from_pixbuf(pixbuf);
    gtk_container_add(GTK_CONTAINER(button), panel.icon);
    gtk_widget_set_margin_end(button, 12);
    // Packing from the end puts the first child outermost: the clock is at the far right and the
    // icon to its left.
    gtk_box_pack_end(GTK_BOX(box), clock, FALSE, FALSE, 12);
    gtk_box_pack_end(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(bar), box);
    // The event box receives the clicks because a GtkImage has no window of its own for input.
    g_signal_connect(button, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                         auto* panel = static_cast<Panel*>(data);
                         if (event->button == 1) panel->host.activate();
                         if (event->button == 3) panel->open_menu();
                         return TRUE;
                     }),
                     &panel);
    gtk_widget_show_all(bar);
    if (open_at_once) {
        // The delay lets the main loop put the bar on screen first, since the menu is placed
        // relative to the icon. G_SOURCE_REMOVE makes it fire once.
        g_timeout_add(500, +[](gpointer data) -> gboolean {
            static_cast<Panel*>(data)->open_menu();
            return G_SOURCE_REMOVE;
        }, &panel);
    }
    gtk_main();
}
