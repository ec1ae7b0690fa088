// Turning received bytes into text: invalid UTF-8 never fails a read, each maximal invalid
// subsequence becomes one U+FFFD, so what the service sent stays readable around it.
#pragma once

#include <string>
#include <string_view>

namespace velunor::service {

bool is_valid_utf8(std::string_view bytes);

std::string utf8_lossy(std::string_view bytes);

}  // namespace velunor::service
