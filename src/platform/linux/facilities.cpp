/*
 * Binds the platform's factory functions to their Linux classes; the stores and the cleanup of
 * interrupted saves derive their folder from the identifier through app_data_dir, so they must be
 * given the same one to work on the same files.
 */
#include "platform/facilities.h"

#include "platform/linux/app_dirs.h"
#include "platform/linux/json_file_store.h"
#include "platform/linux/secret_credential_store.h"
#include "platform/linux/xdg_autostart.h"

namespace velunor::platform {

std::unique_ptr<StoreRegistry> make_store_registry(const std::string& identifier) {
    return std::make_unique<linux_desktop::JsonFileStores>(linux_desktop::app_data_dir(identifier));
}

std::unique_ptr<CredentialStore> make_credential_store(const std::string& identifier) {
    return std::make_unique<linux_desktop::SecretCredentialStore>(identifier);
}

void remove_interrupted_saves(const std::string& identifier) {
    linux_desktop::remove_interrupted_saves(linux_desktop::app_data_dir(identifier));
}

std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::string& comment) {
    // The error_code overload keeps a failed read from throwing: the path is then empty, and
    // executable_from_proc_link receives an empty string.
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return std::make_unique<linux_desktop::XdgAutostart>(linux_desktop::autostart_entry_path(identifier),
                                                         linux_desktop::executable_from_proc_link(executable.string()),
                                                         name, comment);
}

}  // namespace velunor::platform
