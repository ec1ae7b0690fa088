// An opt-in record of where the start goes: with VELUNOR_TRACE_START=1 the shell writes one line
// "velunor:start <stage> <epoch ms>" to stderr for each stage it reaches (the shell entered, GTK
// ready, the application registered, the windows built, the main window mapped, its page
// committed and loaded). bench/desktop.sh reads these beside the page's own first-paint mark.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velunor::platform::linux_desktop {

bool start_traced();
void trace_start_stage(const char* stage);

// The main window's first mapping, and its page's commit and load. Only when the start is
// traced; each handler leaves after its stage.
void trace_main_window_mapped(GtkWindow* window);
void trace_main_page_load(WebKitWebView* view);

}  // namespace velunor::platform::linux_desktop
