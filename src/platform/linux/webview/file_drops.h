// Files dragged onto a web view, delivered to its page as drag events with local paths
// ("enter" and "drop" carry the paths, "over" and "leave" do not). WebKit itself never sees
// the drop, so the page cannot mistake it for a navigation.
#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace velunor::platform::linux_desktop {

// `deliver` gets the payload {type, paths, position: {x, y}}; it runs on the main loop.
void deliver_file_drops(GtkWidget* view, std::function<void(const nlohmann::json& payload)> deliver);

}  // namespace velunor::platform::linux_desktop
