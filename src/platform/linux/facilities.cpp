#include "platform/facilities.h"

#include "platform/linux/app_dirs.h"
#include "platform/linux/json_file_store.h"
#include "platform/linux/secret_credential_store.h"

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

}  // namespace velunor::platform
