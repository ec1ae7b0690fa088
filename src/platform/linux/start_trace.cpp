/*
 * Prints timestamped start stages to stderr when an environment variable asks for it, and
 * otherwise does nothing.
 */
#include "platform/linux/start_trace.h"

#include <glib.h>

#include <cstdio>
#include <string_view>

namespace velunor::platform::linux_desktop {

bool start_traced() {
    // Evaluated on the first call only; later changes to the variable have no effect.
    static const bool traced = [] {
        const char* asked = g_getenv("VELUNOR_TRACE_START");
        return asked && std::string_view(asked) == "1";
    }();
    return traced;
}

void trace_start_stage(const char* stage) {
    if (!start_traced()) return;
    std::fprintf(stderr, "velunor:start %s %lld\n", stage, static_cast<long long>(g_get_real_time() / 1000));
    std::fflush(stderr);
}

}  // namespace velunor::platform::linux_desktop
