// Another program on the test desktop (Xvfb):
//
//   desktop_tool drag-source FILE...  a window at the screen's top-left corner (120 x 120 pixels)
//                                     that offers FILE... as text/uri-list when dragged with the
//                                     first button; prints "ready" once shown, ends after the drag
//                                     (or after 60 seconds)
//   desktop_tool typing-target FILE   a window with one text field (400 x 120 pixels, at the
//                                     screen's bottom-left corner), the stand-in for the program
//                                     a person was typing in; writes the field's text to FILE on
//                                     every change, prints "ready" once shown, ends when its
//                                     standard input closes
//   desktop_tool server-time          prints the display server's current time (X11)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int drag_source(int count, char** paths) {
    std::vector<gchar*> uris;
    for (int i = 0; i < count; ++i) {
        g_autofree gchar* absolute = g_canonicalize_filename(paths[i], nullptr);
        uris.push_back(g_filename_to_uri(absolute, nullptr, nullptr));
    }
    uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "desktop_tool drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uris) {
                         gtk_selection_data_set_uris(data, static_cast<gchar**>(uris));
                     }),
                     uris.data());
    g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { gtk_main_quit(); }),
                     nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         std::printf("ready\n");
                         std::fflush(stdout);
                         return FALSE;
                     }),
                     nullptr);
    g_timeout_add_seconds(60, +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    for (gchar* uri : uris) g_free(uri);
    return 0;
}

int typing_target(const char* file) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "desktop_tool typing target");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_SOUTH_WEST);
    gtk_window_move(GTK_WINDOW(window), 0, gdk_screen_height() - 120);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer file) {
                         g_autofree gchar* text = gtk_editable_get_chars(editable, 0, -1);
                         g_file_set_contents(static_cast<const char*>(file), text, -1, nullptr);
                     }),
                     const_cast<char*>(file));
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         std::printf("ready\n");
                         std::fflush(stdout);
                         return FALSE;
                     }),
                     nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), +[](GIOChannel* channel, GIOCondition, gpointer) -> gboolean {
        gchar buffer[64];
        gsize read = 0;
        if (g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr) != G_IO_STATUS_NORMAL || read == 0) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}

int server_time() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    std::printf("%u\n", gdk_x11_get_server_time(gtk_widget_get_window(window)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc >= 3 && std::strcmp(argv[1], "drag-source") == 0) return drag_source(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "typing-target") == 0) return typing_target(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "server-time") == 0) return server_time();
    std::fprintf(stderr, "usage: desktop_tool drag-source FILE... | typing-target FILE | server-time\n");
    return 2;
}
