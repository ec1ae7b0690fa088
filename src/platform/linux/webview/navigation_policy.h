// Keeps a web view on the program's own origin: navigations elsewhere and new-window requests
// are refused, and links to the web and to mail go to the user's default programs instead. A
// clicked link within the origin may only move within the page (own_navigation_allowed).
// Camera, microphone, location and notification requests are denied.
#pragma once

#include <webkit2/webkit2.h>

namespace velunor::platform::linux_desktop {

void keep_on_own_origin(WebKitWebView* view);

}  // namespace velunor::platform::linux_desktop
