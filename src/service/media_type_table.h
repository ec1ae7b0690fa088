// The extension-to-media-type table, generated at build time; rows sorted by extension
// (lower case, byte order) for binary search.
#pragma once

#include <cstddef>
#include <string_view>

namespace velunor::service::detail {

struct MediaTypeRow {
    std::string_view extension;
    std::string_view media_type;
};

extern const MediaTypeRow kMediaTypeRows[];
extern const std::size_t kMediaTypeRowCount;

}  // namespace velunor::service::detail
