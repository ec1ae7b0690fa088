// The media type an upload declares for a file, guessed from the file name's extension.
#pragma once

#include <string_view>

namespace velunor::service {

inline constexpr std::string_view kUnknownMediaType = "application/octet-stream";

// `file_name` is the name's raw bytes. The extension is what follows the last ".", unless
// the name begins with its only "."; it is matched without regard to ASCII letter case. No
// extension, one that is not valid UTF-8 or one the table lacks gives kUnknownMediaType.
std::string_view media_type_for(std::string_view file_name);

}  // namespace velunor::service
