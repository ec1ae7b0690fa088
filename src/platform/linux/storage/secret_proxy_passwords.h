// Proxy passwords on Linux desktops: one Secret Service item per proxy, of a schema of the
// program's own beside the session's, whose attributes are the program's identifier, the proxy
// ("host:port") and the user name; the secret is the password. As with the session, a locked
// keyring is never unlocked from here.
#pragma once

#include <string>

#include "platform/proxy_passwords.h"

namespace velunor::platform::linux_desktop {

class SecretProxyPasswords : public ProxyPasswords {
public:
    // `identifier` names the schema and the items' attribute, so each build keeps its own.
    explicit SecretProxyPasswords(std::string identifier);

    std::expected<std::map<std::string, ProxyCredentials>, std::string> read_all() override;
    bool write(const std::string& proxy, const ProxyCredentials& credentials) override;

private:
    std::string identifier_;
    std::string schema_name_;
};

}  // namespace velunor::platform::linux_desktop
