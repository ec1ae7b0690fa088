// Start at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace velunor::platform::linux_desktop {

class XdgAutostart : public Autostart {
public:
    // `executable` is started at login; `name` and `comment` describe the entry to the user.
    XdgAutostart(std::filesystem::path entry, std::string executable, std::string name, std::string comment);

    std::expected<bool, std::string> is_enabled() override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

    // The entry's text; the Exec line quotes the path as desktop entries require.
    std::string entry_text() const;

private:
    std::filesystem::path entry_;
    std::string executable_, name_, comment_;
};

// The executable's path from the target of /proc/self/exe. Once a package upgrade has replaced
// the running file, the kernel marks the target " (deleted)"; the path itself is where the new
// executable now is, and the one the entry must name.
std::string executable_from_proc_link(std::string link);

// The entry's path for `identifier` under the user's configuration directory.
std::filesystem::path autostart_entry_path(const std::string& identifier);

// Quotes one argument of an Exec line: inside double quotes, with ", `, $ and \ escaped, and %
// doubled so that it is never read as a field code.
std::string quote_exec_argument(const std::string& argument);

}  // namespace velunor::platform::linux_desktop
