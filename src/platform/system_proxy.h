// The proxy the desktop names for an address: its proxy settings, the proxy environment
// variables, or its configuration script, as GLib's proxy resolver reads them.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace velunor::platform {

// The proxy as a URL libcurl understands ("http://host:3128", "socks5://host:1080"), "" for a
// direct connection, or why none could be found.
using SystemProxyAnswer = std::function<void(std::expected<std::string, std::string>)>;

// Asks for the proxy of `url` without blocking; `answer` runs once, on the main loop, within
// the time the program gives a connection: a resolver that hangs is given up on.
void find_system_proxy(const std::string& url, SystemProxyAnswer answer);

}  // namespace velunor::platform
