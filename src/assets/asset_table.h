// The page's files, compiled into the program and served from memory. The table is generated
// at build time from the page's build output; entries are sorted by path.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velunor::assets {

struct PackedAsset {
    const char* path;  // absolute, beginning with "/"
    const unsigned char* data;  // brotli
    std::size_t packed_size;
    std::size_t size;  // after decompression
};

struct Asset {
    std::string path;  // the table entry that answered
    std::string content_type;
    std::string bytes;  // decompressed
};

std::span<const PackedAsset> packed_assets();

// The first entry that exists of: the path itself, the path + ".html", the path +
// "/index.html", "/index.html". So every path that is not in the table yields the page document.
const PackedAsset* find(std::span<const PackedAsset> table, std::string_view path);

std::string content_type_for(std::string_view path);

// Looks the path up in the program's own table and decompresses the entry.
std::optional<Asset> load(std::string_view path);
std::optional<Asset> load(std::span<const PackedAsset> table, std::string_view path);

}  // namespace velunor::assets
