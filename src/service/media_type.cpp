/*
 * Looks a file name's extension up by binary search in the sorted table, falling back to
 * kUnknownMediaType.
 */
#include "service/media_type.h"

#include <algorithm>
#include <string>

#include "common/ascii.h"
#include "service/media_type_table.h"
#include "service/utf8.h"

namespace velunor::service {

std::string_view media_type_for(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    // A dot at 0 is a name like ".profile", which has no extension; "notes." passes here and is
    // refused below as empty.
    if (dot == std::string_view::npos || dot == 0) return kUnknownMediaType;
    const std::string_view extension = file_name.substr(dot + 1);
    if (extension.empty() || !is_valid_utf8(extension)) return kUnknownMediaType;
    const std::string key = ascii::lowered(extension);
    const auto* begin = detail::kMediaTypeRows;
    const auto* end = begin + detail::kMediaTypeRowCount;
    const auto* row = std::lower_bound(begin, end, key, [](const detail::MediaTypeRow& r, const std::string& k) {
        return r.extension < k;
    });
    // lower_bound gives the first row not below the key, so a missing extension lands on its
    // neighbour or on the end.
    if (row == end || row->extension != key) return kUnknownMediaType;
    return row->media_type;
}

}  // namespace velunor::service
