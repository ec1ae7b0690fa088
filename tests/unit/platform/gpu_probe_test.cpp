#include "platform/linux/gpu_probe.h"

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
    std::optional<std::string> gdk_gl;  // as the user started the program
    std::optional<std::string> egl_vendors;
    std::optional<std::string> gdk_gl_during;
    std::optional<std::string> egl_vendors_during;
};

TEST(GpuProbeOff, TurnsTheProbesOffWhileItLivesLeavesTheUsersOwnAndPutsEverythingBack) {
    const Case cases[] = {
        {std::nullopt, std::nullopt, "disable", "/dev/null"},
        {"always", std::nullopt, "always", "/dev/null"},
        {std::nullopt, "/etc/glvnd/egl_vendor.d/10_nvidia.json", "disable", "/etc/glvnd/egl_vendor.d/10_nvidia.json"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        put("GDK_GL", c.gdk_gl);
        put("__EGL_VENDOR_LIBRARY_FILENAMES", c.egl_vendors);
        {
            GpuProbeOff off;
            EXPECT_EQ(env("GDK_GL"), c.gdk_gl_during);
            EXPECT_EQ(env("__EGL_VENDOR_LIBRARY_FILENAMES"), c.egl_vendors_during);
        }
        EXPECT_EQ(env("GDK_GL"), c.gdk_gl);
        EXPECT_EQ(env("__EGL_VENDOR_LIBRARY_FILENAMES"), c.egl_vendors);
    }
    g_unsetenv("GDK_GL");
    g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
