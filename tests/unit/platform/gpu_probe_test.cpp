/*
 * Checks that a GpuProbeOff guard sets one environment variable for its lifetime, leaves a value
 * the user had already set, and puts the earlier state back when it goes. Each case names a probe,
 * its variable, and the values expected before and during; env and put keep "unset" and "empty"
 * apart, as an empty value counts as the user's own. The variables belong to the whole process, so
 * each case starts with both unset and the test ends the same way.
 */
#include "platform/linux/desktop/gpu_probe.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velunor::platform::linux_desktop {
namespace {

std::optional<std::string> env(const char* name) {
    const char* value = g_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value) {
    if (value) {
        g_setenv(name, value->c_str(), TRUE);
    } else {
        g_unsetenv(name);
    }
}

struct Case {
    GpuProbe probe;
    const char* name;
    std::optional<std::string> before;  // as the user started the program
    std::optional<std::string> during;
};

TEST(GpuProbeOff, TurnsItsProbeOffWhileItLivesLeavesTheUsersOwnAndPutsEverythingBack) {
    const Case cases[] = {
        {GpuProbe::gdk_gl, "GDK_GL", std::nullopt, "disable"},
        {GpuProbe::gdk_gl, "GDK_GL", "always", "always"},
        {GpuProbe::gdk_gl, "GDK_GL", "", ""},
        {GpuProbe::webkit_egl, "__EGL_VENDOR_LIBRARY_FILENAMES", std::nullopt, "/dev/null"},
        {GpuProbe::webkit_egl, "__EGL_VENDOR_LIBRARY_FILENAMES", "/etc/glvnd/egl_vendor.d/10_nvidia.json",
         "/etc/glvnd/egl_vendor.d/10_nvidia.json"},
    };
    for (const Case& c : cases) {
        g_unsetenv("GDK_GL");
        g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
        put(c.name, c.before);
        {
            GpuProbeOff off(c.probe);
            EXPECT_EQ(env(c.name), c.during) << c.name;
            // Each guard touches its own variable only.
            const char* other = c.probe == GpuProbe::gdk_gl ? "__EGL_VENDOR_LIBRARY_FILENAMES" : "GDK_GL";
            EXPECT_EQ(env(other), std::nullopt) << c.name;
        }
        // The guard was destroyed at the brace above, so a variable that started unset must be
        // unset again, not left empty.
        EXPECT_EQ(env(c.name), c.before) << c.name;
    }
    g_unsetenv("GDK_GL");
    g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
