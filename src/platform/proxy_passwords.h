// The user names and passwords proxies asked for, kept in the operating system's credential
// store beside the session, one entry per proxy ("host:port"), never in a file. Every call may
// block (a D-Bus round trip), so callers run it off the main loop.
#pragma once

#include <expected>
#include <map>
#include <string>

#include "common/proxy_credentials.h"

namespace velunor::platform {

class ProxyPasswords {
public:
    virtual ~ProxyPasswords() = default;
    // Every stored entry by its proxy, or an error text when the store cannot be reached or
    // holds only locked entries.
    virtual std::expected<std::map<std::string, ProxyCredentials>, std::string> read_all() = 0;
    // Replaces whatever was stored for `proxy`, whichever user name it held.
    virtual bool write(const std::string& proxy, const ProxyCredentials& credentials) = 0;
};

}  // namespace velunor::platform
