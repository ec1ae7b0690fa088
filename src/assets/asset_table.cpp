/*
 * Turns a request path into a decompressed file with its content type. load() asks find() for an
 * entry, find() tries its candidates through the binary search in exact(), and the path of the
 * entry found, not the one requested, then picks the type. Nothing is cached, so each load
 * decompresses again.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace velunor::assets {

namespace {

const PackedAsset* exact(std::span<const PackedAsset> table, std::string_view path) {
    // Relies on the table being sorted by path. lower_bound stops at the first entry not less than
    // the path, which may be a neighbour, hence the equality check.
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const PackedAsset& a, std::string_view p) { return a.path < p; });
    return it != table.end() && it->path == path ? &*it : nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const PackedAsset* find(std::span<const PackedAsset> table, std::string_view path) {
    const std::string p(path);
    // For "/chat" the lookups are "/chat", "/chat.html", "/chat/index.html" and "/index.html";
    // null means even the last is absent.
    for (const std::string& candidate : {p, p + ".html", p + "/index.html", std::string("/index.html")}) {
        if (const PackedAsset* asset = exact(table, candidate)) return asset;
    }
    return nullptr;
}

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Case-sensitive. The dot is part of the suffix, so "/a.mjs" does not match ".js" and the
    // order of the rows is irrelevant.
    for (const auto& [extension, type] : types) {
        if (ends_with(path, extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<Asset> load(std::span<const PackedAsset> table, std::string_view path) {
    const PackedAsset* packed = find(table, path);
    if (!packed) return std::nullopt;
    Asset asset{packed->path, content_type_for(packed->path), std::string(packed->size, '\0')};
    std::size_t size = asset.bytes.size();
    // size goes in as the buffer's capacity and comes out as the bytes written, so a stream that
    // decodes to fewer bytes than the table states is refused too.
    if (BrotliDecoderDecompress(packed->packed_size, packed->data, &size,
                                reinterpret_cast<std::uint8_t*>(asset.bytes.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != packed->size) {
        return std::nullopt;
    }
    return asset;
}

}  // namespace velunor::assets
