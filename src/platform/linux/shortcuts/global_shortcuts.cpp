/*
 * Chooses a shortcut backend from the default display at construction and forwards later calls to
 * it. Exactly one of the two pointers is set from then on, so testing the X11 one is enough.
 */
#include "platform/linux/shortcuts/global_shortcuts.h"

#include <gdk/gdkx.h>

#include "platform/linux/shortcuts/portal_shortcuts.h"
#include "platform/linux/shortcuts/x11_shortcuts.h"

namespace velunor::platform::linux_desktop {

GlobalShortcuts::GlobalShortcuts(std::string app_id, std::string description,
                                 std::function<void(ShortcutState, const Activation&)> on_event) {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        x11_ = std::make_unique<X11Shortcuts>(std::move(on_event));
    } else {
        portal_ = std::make_unique<PortalShortcuts>(std::move(app_id), std::move(description), std::move(on_event));
    }
}

// Defined here because the unique_ptr members need both backend types complete, and the header
// only declares them.
GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::register_shortcut(const Shortcut& shortcut, std::function<void(std::optional<std::string>)> done) {
    // X11 answers by return value, so done has run before this call returns.
    if (x11_) return done(x11_->register_shortcut(shortcut));
    portal_->register_shortcut(shortcut, std::move(done));
}

std::optional<std::string> GlobalShortcuts::unregister_all() {
    return x11_ ? x11_->unregister_all() : portal_->unregister_all();
}

}  // namespace velunor::platform::linux_desktop
