// The tray icon and its menu: what each click and each item does.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/tray.h"

namespace velunor::app {

// Id "tray", tooltip "Velunor", the application icon, and the menu "Abrir o Velunor",
// "Pergunta rápida", a separator and "Sair", wired to the two handlers below.
platform::TrayConfig tray_config(platform::Desktop& desktop);

// A released left-button click shows the main window; every other event is ignored.
void tray_click_handler(platform::Desktop& desktop, const platform::TrayEvent& event);

// "open" shows the main window, "quickask" toggles the quick-ask window, "quit" ends the
// program with status 0 after the window state is saved; any other id does nothing.
void tray_menu_handler(platform::Desktop& desktop, const std::string& id, const platform::Activation& activation = {});

// The close of the main window only hides it: the program lives on in the tray. True when the
// close is cancelled; any other window closes the usual way.
bool window_close_handler(platform::Desktop& desktop, const std::string& label);

}  // namespace velunor::app
