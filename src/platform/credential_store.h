// The operating system's credential store, holding the session cookie (proxies' passwords are
// entries of their own, proxy_passwords.h). Every call may block (D-Bus round trip), so callers
// run it off the main loop.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace velunor::platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, nothing when there is no entry, or an error text when the store
    // cannot be reached or is locked.
    virtual std::expected<std::optional<std::string>, std::string> read() = 0;
    virtual bool write(const std::string& secret) = 0;
    virtual bool remove() = 0;
};

}  // namespace velunor::platform
