// An opt-in record of where the start goes: with VELUNOR_TRACE_START=1 the shell writes one line
// "velunor:start <stage> <epoch ms>" to stderr for each stage it reaches (the shell entered, GTK
// ready, the application registered, the windows built, the main window mapped, its page
// committed and loaded). bench/desktop.sh reads these beside the page's own first-paint mark.
#pragma once

namespace velunor::platform::linux_desktop {

bool start_traced();
void trace_start_stage(const char* stage);

}  // namespace velunor::platform::linux_desktop
