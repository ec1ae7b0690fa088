// Hands a link the program does not show itself to the user's default program.
#pragma once

#include <string>

namespace velunor::platform::linux_desktop {

// Only http, https, mailto and tel are ever handed over; every other scheme is refused (a
// "file:" or custom-scheme link in an answer must not open local programs). True when opened.
bool open_external_uri(const std::string& uri);

bool is_external_scheme(const std::string& uri);

}  // namespace velunor::platform::linux_desktop
