// The two windows of the program, looked up by label. Every operation on a window that does not
// exist (any more) does nothing; failures are not reported. Main loop only.
#pragma once

#include <optional>
#include <string>

#include "platform/activation.h"

namespace velunor::platform {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0, height = 0;          // logical pixels
    int min_width = 0, min_height = 0;  // 0: no minimum
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool visible = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool center = false;
    bool remember_state = false;  // size and place kept in the window-state file
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool exists(const std::string& label) = 0;
    virtual void show(const std::string& label) = 0;
    virtual void hide(const std::string& label) = 0;
    virtual void unminimize(const std::string& label) = 0;
    // Raises the window and gives it the keyboard focus, as the answer to `activation`.
    virtual void focus(const std::string& label, const Activation& activation) = 0;
    virtual std::optional<bool> is_visible(const std::string& label) = 0;
    // Shown, not minimized and holding the keyboard focus: what the user has in front of them.
    virtual std::optional<bool> is_active(const std::string& label) = 0;
    // Physical pixels.
    virtual std::optional<Rect> monitor_of(const std::string& label) = 0;
    virtual std::optional<int> outer_width(const std::string& label) = 0;
    // Nothing where the window system places windows itself (Wayland).
    virtual void move(const std::string& label, int x, int y) = 0;
    // Logical pixels.
    virtual void set_size(const std::string& label, int width, int height) = 0;
};

}  // namespace velunor::platform
