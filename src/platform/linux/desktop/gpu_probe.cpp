#include "platform/linux/desktop/gpu_probe.h"

#include <glib.h>

namespace velunor::platform::linux_desktop {

namespace {

struct Override {
    const char* name;
    const char* value;
};

Override override_for(GpuProbe probe) {
    switch (probe) {
        case GpuProbe::gdk_gl: return {"GDK_GL", "disable"};
        // The dispatcher reads its vendors from the files this names instead of its folders;
        // /dev/null names none.
        case GpuProbe::webkit_egl: return {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"};
    }
    return {"GDK_GL", "disable"};
}

}  // namespace

GpuProbeOff::GpuProbeOff(GpuProbe probe) {
    const Override o = override_for(probe);
    if (g_getenv(o.name) != nullptr) return;
    g_setenv(o.name, o.value, TRUE);
    set_ = o.name;
}

GpuProbeOff::~GpuProbeOff() {
    if (set_) g_unsetenv(set_->c_str());
}

}  // namespace velunor::platform::linux_desktop
