/*
 * Kills the program's web process, waits for another to take its place, and returns a new driver
 * attached through the same inspector address.
 */
#include "web_process.h"

#include <signal.h>

#include <stdexcept>
#include <string>

#include "eventually.h"
#include "processes.h"

namespace velunor::e2e {

std::unique_ptr<WebDriver> kill_web_process_and_attach(pid_t shell) {
    // The address the first driver started the program with ("127.0.0.1:PORT").
    const std::string inspector = environment_value(shell, "WEBKIT_INSPECTOR_SERVER").value_or("");
    if (inspector.empty()) throw std::runtime_error("the program has no remote inspector");
    // Linux keeps 15 characters of a process name, so the last "s" is cut.
    const pid_t web = child_named(shell, "WebKitWebProces");
    // Checked first because kill() with 0 or a negative pid signals whole groups.
    if (web <= 0 || ::kill(web, SIGKILL) != 0) throw std::runtime_error("no web process to kill");
    if (!eventually([&] {
            const pid_t replacement = child_named(shell, "WebKitWebProces");
            return replacement > 0 && replacement != web;
        })) {
        throw std::runtime_error("no new web process");
    }
    auto attached = std::make_unique<WebDriver>(inspector);
    attached->attach();
    return attached;
}

}  // namespace velunor::e2e
