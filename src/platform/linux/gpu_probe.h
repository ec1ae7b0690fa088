// The shell paints every page in software (hardware acceleration is off) and GTK draws nothing
// with GL, yet both open the GL stack as they start, only to ask what it could do: GDK looks for
// GLX visuals when it connects to the display, WebKit opens an EGL display when the first view is
// made. On Mesa that loads the whole driver with its LLVM into the shell's process: about 130 ms
// of the start and over 20 MB of memory, for nothing.
//
// While a GpuProbeOff lives, GDK is told not to use GL (GDK_GL=disable) and the GL dispatcher
// finds no EGL vendor, so both probes end at once. Each variable the user set stays as they set
// it, and both are put back when it ends: the web process, which does use EGL, must start with
// the environment the program was given. Create it before GTK starts and end it once the first
// view exists, on the main thread before any other thread could read the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velunor::platform::linux_desktop {

class GpuProbeOff {
public:
    GpuProbeOff();
    ~GpuProbeOff();
    GpuProbeOff(const GpuProbeOff&) = delete;
    GpuProbeOff& operator=(const GpuProbeOff&) = delete;

private:
    // The variables this guard set, to be removed again; the user's own are never in it.
    std::vector<std::string> set_;
};

}  // namespace velunor::platform::linux_desktop
