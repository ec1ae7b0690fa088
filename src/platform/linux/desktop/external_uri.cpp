/*
 * Tests the raw link before launching its filtered form.
 */
#include "platform/linux/desktop/external_uri.h"

#include <gio/gio.h>

#include "platform/external_link.h"

namespace velunor::platform::linux_desktop {

bool open_external_uri(const std::string& uri) {
    if (!is_external_link(uri)) return false;
    // The null error argument drops GLib's reason, so callers see only false.
    return g_app_info_launch_default_for_uri(external_link_target(uri).c_str(), nullptr, nullptr);
}

}  // namespace velunor::platform::linux_desktop
