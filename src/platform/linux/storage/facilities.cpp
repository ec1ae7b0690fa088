/*
 * Builds the Linux implementations behind the platform's storage interfaces, so callers get
 * interface pointers and never name a Linux class. The identifier keeps one build's data apart
 * from another's: it picks the data directory and is handed to the keyring stores and the
 * autostart entry. The two functions that need the program's own location read it from
 * /proc/self/exe.
 */
#include "platform/facilities.h"

#include <glib.h>

#include "platform/linux/storage/app_dirs.h"
#include "platform/linux/storage/json_file_store.h"
#include "platform/linux/storage/secret_credential_store.h"
#include "platform/linux/storage/secret_proxy_passwords.h"
#include "platform/linux/storage/xdg_autostart.h"

namespace velunor::platform {

std::unique_ptr<StoreRegistry> make_store_registry(const std::string& identifier) {
    return std::make_unique<linux_desktop::JsonFileStores>(linux_desktop::app_data_dir(identifier));
}

std::unique_ptr<CredentialStore> make_credential_store(const std::string& identifier) {
    return std::make_unique<linux_desktop::SecretCredentialStore>(identifier);
}

std::unique_ptr<ProxyPasswords> make_proxy_passwords(const std::string& identifier) {
    return std::make_unique<linux_desktop::SecretProxyPasswords>(identifier);
}

void remove_interrupted_saves(const std::string& identifier) {
    linux_desktop::remove_interrupted_saves(linux_desktop::app_data_dir(identifier));
}

// Prefers the bare name when PATH leads to this very executable, and the full path otherwise.
std::string executable_command() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "velunor-desktop";
    g_autofree gchar* found = g_find_program_in_path(self.filename().c_str());
    // A program of the same name elsewhere on PATH is not enough; equivalent compares the files
    // themselves, and a failed comparison counts as different.
    if (found && std::filesystem::equivalent(found, self, error)) return self.filename().string();
    return self.string();
}

std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::string& comment) {
    std::error_code error;
    // On failure the path is empty, and executable_from_proc_link receives an empty string.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return std::make_unique<linux_desktop::XdgAutostart>(linux_desktop::autostart_entry_path(identifier),
                                                         linux_desktop::executable_from_proc_link(executable.string()),
                                                         name, comment);
}

}  // namespace velunor::platform
