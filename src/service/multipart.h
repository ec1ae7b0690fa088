// The one-part multipart/form-data body of an upload: the field "file" with the file's name,
// its media type and its bytes. The bytes are shared with the body, not copied into it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/http_request.h"

namespace velunor::service {

// Four random 64-bit numbers as 16 lowercase hex digits each, joined by "-".
std::string random_boundary();

// The name a path's file is uploaded under: its last component as text (invalid UTF-8
// replaced), or "arquivo" when the path has none (the root, a path ending in "..").
std::string upload_file_name(std::string_view path);

// The last component's raw bytes, empty when there is none.
std::string_view last_component(std::string_view path);

// The file name as it goes between the double quotes of the part header: backslash and
// double quote are escaped with a backslash, CR and LF are written as %0D and %0A so that a
// name can never end the header line early.
std::string quoted_file_name(std::string_view name);

net::RequestBody file_form(std::string_view boundary, std::string_view file_name,
                           std::string_view media_type, std::shared_ptr<const std::string> content);

}  // namespace velunor::service
