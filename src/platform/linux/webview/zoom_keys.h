// The zoom keys: Ctrl with plus, minus or 0 (or their keypad keys) scale the page of the focused
// window through WebKit's zoom level, which lays the page out again at the new scale as a
// browser's zoom does.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velunor::platform::linux_desktop {

// Once per application: binds the keys to every window's zoom actions.
void bind_zoom_keys(GtkApplication* app);

// Gives the window its actions "win.zoom-in", "win.zoom-out" and "win.zoom-reset", which act on
// the web view it holds at the time of the press. A window the user cannot resize (the quick-ask
// prompt) grows and shrinks with its page, so that the larger page still fits.
void add_zoom_actions(GtkApplicationWindow* window);

// The scale of the window's page: its web view's zoom level, 1 when it holds none.
double page_zoom(GtkWindow* window);
void set_page_zoom(GtkWindow* window, double zoom);

}  // namespace velunor::platform::linux_desktop
