// The notification-area icon with its context menu. Main loop only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/activation.h"

namespace velunor::platform {

// One line of the menu; an entry with an empty id is a separator.
struct TrayMenuEntry {
    std::string id;
    std::string label;
};

// A click on the icon, reported once it is released: the host's Activate is the left button,
// SecondaryActivate the middle one.
struct TrayEvent {
    enum class Button { left, middle };
    Button button = Button::left;
    Activation activation;
};

struct TrayConfig {
    std::string id;
    std::string tooltip;
    std::string icon_png;
    std::vector<TrayMenuEntry> menu;  // opened the system's usual way, never by a left click
    std::function<void(const TrayEvent&)> on_event;
    // The id of the item clicked.
    std::function<void(const std::string& id, const Activation& activation)> on_menu;
};

}  // namespace velunor::platform
