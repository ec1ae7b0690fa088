// Printing a page through WebKit's print operation and GTK's print dialog, whose "Imprimir em
// arquivo" makes a PDF.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velunor::platform::linux_desktop {

// Shows the print dialog for `view`'s page, modal to `parent`, from the main loop's next turn,
// and prints what the user chose; printing to a file proposes `output`. `done` runs once, on the
// main loop: with nothing once the dialog was cancelled or printing has ended, with the reason
// when printing failed.
void print_page_of(WebKitWebView* view, GtkWindow* parent, const std::filesystem::path& output,
                   std::function<void(std::optional<std::string>)> done);

}  // namespace velunor::platform::linux_desktop
