#include "platform/linux/windows/save_dialog.h"

#include <memory>

#include "platform/linux/glib_owner.h"
#include "platform/linux/storage/app_dirs.h"

namespace velunor::platform::linux_desktop {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

struct OpenDialog {
    GObjectPtr<GtkFileChooserNative> dialog;
    Done done;
};

// The dialog on screen, if any: a second one over it would be modal to the same window.
OpenDialog* open_dialog = nullptr;

void answer(GtkNativeDialog*, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Null for a place without a local path (a remote folder of the portal's): nothing to
        // write to.
        if (g_autofree char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(open->dialog.get()))) {
            path = chosen;
        }
    }
    Done done = std::move(open->done);
    open_dialog = nullptr;
    // The signal's emission holds its own reference to the dialog until it returns.
    delete open;
    done(std::move(path));
}

}  // namespace

void show_save_dialog(GtkWindow* parent, const std::string& file_name, Done done) {
    if (open_dialog) {
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<Done> refused(static_cast<Done*>(data));
            (*refused)(std::nullopt);
        }, new Done(std::move(done)));
        return;
    }
    auto* open = new OpenDialog{
        adopt(gtk_file_chooser_native_new("Exportar conversa", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Salvar",
                                          "_Cancelar")),
        std::move(done)};
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->dialog.get()), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, documents_dir().c_str());
    gtk_file_chooser_set_current_name(chooser, file_name.c_str());
    g_signal_connect(open->dialog.get(), "response", G_CALLBACK(answer), open);
    open_dialog = open;
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->dialog.get()));
}

}  // namespace velunor::platform::linux_desktop
