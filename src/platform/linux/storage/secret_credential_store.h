// The credential store on Linux desktops: one item of the program's own schema in the Secret
// Service keyring. A locked keyring is never unlocked from here: unlocking could put up a
// password prompt that blocks the caller, so a locked keyring counts as unavailable.
#pragma once

#include <string>

#include "platform/credential_store.h"

namespace velunor::platform::linux_desktop {

class SecretCredentialStore : public CredentialStore {
public:
    // `identifier` names the schema and the item's attribute, so each build keeps its own item.
    explicit SecretCredentialStore(std::string identifier);

    std::expected<std::optional<std::string>, std::string> read() override;
    bool write(const std::string& secret) override;
    bool remove() override;

private:
    std::string identifier_;
    std::string schema_name_;
};

}  // namespace velunor::platform::linux_desktop
