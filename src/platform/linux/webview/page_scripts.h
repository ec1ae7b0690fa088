// Scripts the shell runs in its pages, kept as plain files beside it and compiled in.
#pragma once

namespace velunor::platform::linux_desktop {

// first_paint.js: the body of an async function; resolves true once the page has marked the
// first paint of a screen, false after 3 s.
extern const char* const kFirstPaintScript;

}  // namespace velunor::platform::linux_desktop
