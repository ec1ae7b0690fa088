/*
 * Builds the tray's description and routes its events to the window operations. Clicks and menu
 * choices arrive through the callbacks set in tray_config, which pass them to the two handlers
 * with the desktop. Closing the main window is handled apart, by hiding it, so the tray can show
 * it again.
 */
#include "app/tray_menu.h"

#include "app/application_icon.h"
#include "app/window_operations.h"
#include "app/window_table.h"

namespace velunor::app {

platform::TrayConfig tray_config(platform::Desktop& desktop) {
    // The callbacks hold the desktop by reference, so it must outlive them. The menu ids are the
    // strings tray_menu_handler compares; a changed id must change in both places.
    return {
        .id = "tray",
        .tooltip = "Velunor",
        .icon_png = std::string(application_icon_png()),
        .menu = {{"open", "Abrir o Velunor"}, {"quickask", "Pergunta rápida"}, {"", ""}, {"quit", "Sair"}},
        .on_event = [&desktop](const platform::TrayEvent& event) { tray_click_handler(desktop, event); },
        .on_menu = [&desktop](const std::string& id, const platform::Activation& activation) {
            tray_menu_handler(desktop, id, activation);
        },
    };
}

void tray_click_handler(platform::Desktop& desktop, const platform::TrayEvent& event) {
    using platform::TrayEvent;
    // Waiting for the release means the press of the same click does nothing.
    if (event.kind == TrayEvent::Kind::click && event.button == TrayEvent::Button::left &&
        event.state == TrayEvent::State::up) {
        show_main_window(desktop, event.activation);
    }
}

void tray_menu_handler(platform::Desktop& desktop, const std::string& id, const platform::Activation& activation) {
    if (id == "open") {
        show_main_window(desktop, activation);
    } else if (id == "quickask") {
        toggle_quickask(desktop, activation);
    } else if (id == "quit") {
        desktop.quit(0);
    }
}

bool window_close_handler(platform::Desktop& desktop, const std::string& label) {
    if (label != kMainWindow) return false;
    desktop.hide(kMainWindow);
    return true;
}

}  // namespace velunor::app
