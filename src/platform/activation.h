// What the desktop knows of the user's gesture behind an action. Window managers give the focus
// only to a window raised in answer to a recent user action: a way in that knows the gesture's
// time, or holds a token handed over by the launcher, passes it on to the window it raises.
#pragma once

#include <cstdint>
#include <string>

namespace velunor::platform {

struct Activation {
    std::uint32_t timestamp = 0;  // the gesture's event time on the display server; 0: unknown
    std::string token;            // a startup-notification or activation token; empty: none
};

}  // namespace velunor::platform
