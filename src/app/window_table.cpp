/*
 * Builds the fixed list of window configurations once and hands out that same list on each call:
 * first a decorated, resizable window that starts visible, then a small frameless one that starts
 * hidden, stays on top and is left out of the taskbar.
 */
#include "app/window_table.h"

namespace velunor::app {

const std::vector<platform::WindowConfig>& window_table() {
    // Initialised on the first call, and once only even with concurrent callers; the returned
    // reference stays valid until static destruction at exit.
    static const std::vector<platform::WindowConfig> windows = {
        {
            .label = kMainWindow,
            .title = "Velunor",
            .width = 1120,
            .height = 720,
            .min_width = 840,
            .min_height = 560,
            .resizable = true,
            .decorations = true,
            .transparent = false,
            .visible = true,
            .always_on_top = false,
            .skip_taskbar = false,
            .center = true,
            .remember_state = true,
        },
        {
            .label = kQuickAskWindow,
            .title = "Velunor — Pergunta rápida",
            .width = 680,
            .height = 92,
            .resizable = false,
            .decorations = false,
            .transparent = true,
            .visible = false,
            .always_on_top = true,
            .skip_taskbar = true,
            .center = false,
            .remember_state = false,
        },
    };
    return windows;
}

}  // namespace velunor::app
