#include "platform/linux/gpu_probe.h"

#include <glib.h>

#include <utility>

namespace velunor::platform::linux_desktop {

namespace {

// The dispatcher reads its vendors from the files this names instead of its folders; /dev/null
// names no vendor at all.
constexpr std::pair<const char*, const char*> kOverrides[] = {
    {"GDK_GL", "disable"},
    {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"},
};

}  // namespace

GpuProbeOff::GpuProbeOff() {
    for (const auto& [name, value] : kOverrides) {
        if (g_getenv(name) != nullptr) continue;
        g_setenv(name, value, TRUE);
        set_.emplace_back(name);
    }
}

GpuProbeOff::~GpuProbeOff() {
    for (const std::string& name : set_) g_unsetenv(name.c_str());
}

}  // namespace velunor::platform::linux_desktop
