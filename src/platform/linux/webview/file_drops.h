// Files dragged onto a web view, delivered to its page as drag events with local paths
// ("enter" and "drop" carry the paths, "over" and "leave" do not). WebKit itself never sees
// the drop, so the page cannot mistake it for a navigation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace velunor::platform::linux_desktop {

// One step of a drag of files over a view, in the view's coordinates.
struct FileDrag {
    enum Type { enter, over, drop, leave } type;
    std::vector<std::string> paths;  // for enter and drop
    int x = 0, y = 0;

    // The page's payload: {type, paths, position: {x, y}}.
    nlohmann::json payload() const;
};

// `deliver` gets each step of a drag as it happens, on the main loop.
void deliver_file_drops(GtkWidget* view, std::function<void(const FileDrag& drag)> deliver);

}  // namespace velunor::platform::linux_desktop
