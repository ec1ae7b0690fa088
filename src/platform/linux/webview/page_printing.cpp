#include "platform/linux/webview/page_printing.h"

#include <memory>

#include "platform/linux/glib_owner.h"

namespace velunor::platform::linux_desktop {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

constexpr double kMarginMm = 15;

// One print from the dialog to the end of printing; deleted once `done` has run.
struct Printing {
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<GtkWindow> parent;
    std::filesystem::path output;
    GObjectPtr<WebKitPrintOperation> operation;
    std::optional<std::string> failure;
    Done done;
};

void finish(Printing* printing) {
    std::unique_ptr<Printing> ended(printing);
    ended->done(std::move(ended->failure));
}

// The dialog runs a loop of its own until it is closed. Started from the main loop's own turn,
// not from inside the page message that asked for it, so that loop never runs within WebKit's
// handling of a message.
void run_dialog(gpointer data) {
    auto* printing = static_cast<Printing*>(data);
    printing->operation = adopt(webkit_print_operation_new(printing->view.get()));
    WebKitPrintOperation* operation = printing->operation.get();
    // GTK's own proposal for a file is output.pdf in the working folder, which for a program
    // started from the menu or at login is no place the user would look.
    if (g_autofree char* uri = g_filename_to_uri(printing->output.c_str(), nullptr, nullptr)) {
        g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        webkit_print_operation_set_print_settings(operation, settings);
    }
    // WebKit takes the margins from the page setup, not from the page's style; GTK's own are a
    // quarter of an inch, a frame too narrow for a document read on paper.
    g_autoptr(GtkPageSetup) page = gtk_page_setup_new();
    for (auto set_margin : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                            gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
        set_margin(page, kMarginMm, GTK_UNIT_MM);
    }
    webkit_print_operation_set_page_setup(operation, page);
    // "failed" comes before "finished", which ends every print the dialog started.
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                         static_cast<Printing*>(data)->failure = error ? error->message : "falha desconhecida";
                     }),
                     printing);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                         finish(static_cast<Printing*>(data));
                     }),
                     printing);
    if (webkit_print_operation_run_dialog(operation, printing->parent.get()) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
        g_signal_handlers_disconnect_by_data(operation, printing);
        finish(printing);
    }
}

}  // namespace

void print_page_of(WebKitWebView* view, GtkWindow* parent, const std::filesystem::path& output, Done done) {
    g_idle_add_once(run_dialog,
                    new Printing{retain(view), retain(parent), output, nullptr, std::nullopt, std::move(done)});
}

}  // namespace velunor::platform::linux_desktop
