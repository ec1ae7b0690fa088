/*
 * Acts as the person at the desktop by running command-line tools through the shell. A drop starts
 * a separate drag-source program, waits for its "ready" line, then steers the real pointer from
 * that window to the target with xdotool. A failed tool command is only reported on stderr, so a
 * true result means that the source came up, not that the drop was accepted.
 */
#include "desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace velunor::e2e {

namespace {

// Closes the quotes around each apostrophe: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "desktop: failed: %s\n", command.c_str());
}

}  // namespace

bool drop_files(const std::vector<std::string>& paths, int x, int y) {
    std::string command = VELUNOR_DESKTOP_TOOL " drag-source";
    for (const std::string& path : paths) command += " " + quoted(path);
    FILE* source = popen(command.c_str(), "r");
    if (!source) return false;
    char line[64] = {};
    // Blocks until the source prints a line; if it exits first, fgets returns null and the gesture
    // is skipped.
    const bool ready = std::fgets(line, sizeof line, source) && std::strncmp(line, "ready", 5) == 0;
    if (ready) {
        // Press inside the source, leave it slowly enough for GTK to start a drag, cross to the
        // target in steps (each one an XDND position message), rest, release.
        run("xdotool mousemove 60 60 mousedown 1");
        for (int step = 1; step <= 4; ++step) {
            run("xdotool mousemove " + std::to_string(60 + step * 15) + " " + std::to_string(60 + step * 15));
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        for (int step = 1; step <= 6; ++step) {
            // Multiplying before dividing makes the last step land exactly on the target: for x =
            // 720 the steps are 220, 320 and so on to 720.
            const int px = 120 + (x - 120) * step / 6, py = 120 + (y - 120) * step / 6;
            run("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py));
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run("xdotool mouseup 1");
    }
    pclose(source);  // the source ends with the drag
    return ready;
}

void screenshot(const std::string& name) {
    const char* dir = std::getenv("VELUNOR_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    run("import -window root " + quoted(std::string(dir) + "/" + name + ".png"));
}

}  // namespace velunor::e2e
