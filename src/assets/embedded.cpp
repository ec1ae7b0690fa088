/*
 * Passes packed_assets() to the two-argument load(), which does the work.
 */
#include "assets/asset_table.h"

namespace velunor::assets {

std::optional<Asset> load(std::string_view path) { return load(packed_assets(), path); }

}  // namespace velunor::assets
