// The proxy commands, and the choice put in force at the start.
#pragma once

#include <optional>
#include <string>

#include "app/command_binding.h"

namespace velunor::app {

// Reads the stored choice and has every service request that names no proxy take the one it
// gives: the desktop's for that request's address, none, or the manual one.
void apply_stored_proxy(AppContext& app);

struct SetProxyArgs {
    std::string mode;
    std::optional<std::string> address;
};
void decode(Arguments& a, SetProxyArgs& p);

// {"mode", "address", "via": "host:port" of the proxy in force for the service's address, or
// "" for a direct connection, or null when it could not be found}.
void get_proxy(AppContext& app, NoArgs, ReplyPtr reply);
// Saves a choice; a malformed manual address is refused with "Endereço de proxy inválido: {}"
// and nothing changes.
void set_proxy(AppContext& app, SetProxyArgs args, ReplyPtr reply);

}  // namespace velunor::app
