// Another program on the test desktop (Xvfb) that files are dragged from:
//
//   desktop_tool drag-source FILE...  a window at the screen's top-left corner (120 x 120 pixels)
//                                     that offers FILE... as text/uri-list when dragged with the
//                                     first button; prints "ready" once shown, ends after the drag
//                                     (or after 60 seconds)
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

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc >= 3 && std::strcmp(argv[1], "drag-source") == 0) return drag_source(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: desktop_tool drag-source FILE...\n");
    return 2;
}
