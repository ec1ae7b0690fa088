// Ending the web process both pages of the running program share, as a crash or kill -9 does.
#pragma once

#include <sys/types.h>

#include <memory>

#include "webdriver.h"

namespace velunor::e2e {

// Kills the web process of the program `shell` (started by a driver), waits for the process
// that replaces it and returns a second driver attached to the same program through its remote
// inspector: the driver that started the program ends its session with the web process, though
// the program lives on. Throws when there is no web process or no replacement comes.
std::unique_ptr<WebDriver> kill_web_process_and_attach(pid_t shell);

}  // namespace velunor::e2e
