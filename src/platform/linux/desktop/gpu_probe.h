// The shell paints every page in software (hardware acceleration is off) and GTK draws nothing
// with GL, yet both open the GL stack as they start, only to ask what it could do: GDK looks for
// GLX visuals when it connects to an X display, WebKit opens an EGL display when the first view
// is made. On Mesa that loads the whole driver with its LLVM into the shell's process: about
// 130 ms of the start and over 20 MB of memory, for nothing.
//
// While a GpuProbeOff lives, its probe ends at once: GDK is told not to use GL (GDK_GL=disable),
// or the GL dispatcher finds no EGL vendor. A variable the user set stays as they set it, and
// what the guard set is removed when it ends: the web process, which does use EGL, must start
// with the environment the program was given. The shell turns GDK's probe off before GTK starts
// and WebKit's once GTK has opened an X display (the one it has been measured on), and ends both
// once the first view exists. Environment changes are made on the main thread while the other
// threads are idle.
#pragma once

#include <optional>
#include <string>

namespace velunor::platform::linux_desktop {

enum class GpuProbe { gdk_gl, webkit_egl };

class GpuProbeOff {
public:
    explicit GpuProbeOff(GpuProbe probe);
    ~GpuProbeOff();
    GpuProbeOff(const GpuProbeOff&) = delete;
    GpuProbeOff& operator=(const GpuProbeOff&) = delete;

private:
    // The variable this guard set, to be removed again; never the user's own.
    std::optional<std::string> set_;
};

}  // namespace velunor::platform::linux_desktop
