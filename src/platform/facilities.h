// Factories of the OS facilities that need no window system.
#pragma once

#include <memory>
#include <string>

#include "platform/autostart.h"
#include "platform/credential_store.h"
#include "platform/key_value_store.h"
#include "platform/proxy_passwords.h"

namespace velunor::platform {

// JSON files in the per-user application data directory named after `identifier`.
std::unique_ptr<StoreRegistry> make_store_registry(const std::string& identifier);
std::unique_ptr<CredentialStore> make_credential_store(const std::string& identifier);
std::unique_ptr<ProxyPasswords> make_proxy_passwords(const std::string& identifier);
// Starts this very executable at login; `name` and `comment` describe the entry to the user.
std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::string& comment);

// How a person starts this very executable from a shell or a keyboard-settings entry: its file
// name when the search path finds this executable under it, else its full path.
std::string executable_command();

// Clears what interrupted saves left in the application data directory. Call it once in the
// running instance, before anything is saved.
void remove_interrupted_saves(const std::string& identifier);

}  // namespace velunor::platform
