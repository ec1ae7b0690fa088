/*
 * Checks the lookup that answers page requests from a table of brotli-packed files. TableFixture
 * packs plain texts into such a table, and the tests pass its rows with a requested path to load,
 * which hands back the path that matched, the unpacked bytes and a content type. The cases pin the
 * order in which candidate paths are tried, the fallback to the page document, and the one
 * situation in which nothing is answered.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace velunor::assets {
namespace {

// A table built the way the generator builds it: brotli entries sorted by path.
class TableFixture {
public:
    explicit TableFixture(std::vector<std::pair<std::string, std::string>> files) {
        // Pairs compare by path first, so callers may list files in any order. The order is by
        // byte: "/about.html" comes before "/about/index.html" because '.' sorts before '/'.
        std::sort(files.begin(), files.end());
        for (auto& [path, text] : files) {
            std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
            // On entry size is the room in the buffer; the encoder overwrites it with the length
            // it wrote. Hence the resize afterwards, so that no padding zeros are counted as
            // packed data.
            std::size_t size = packed.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                  reinterpret_cast<const uint8_t*>(text.data()), &size,
                                  reinterpret_cast<uint8_t*>(packed.data()));
            packed.resize(size);
            paths_.push_back(path);
            data_.push_back(std::move(packed));
            sizes_.push_back(text.size());
        }
        // Rows hold raw pointers into paths_ and data_, so they are made after both vectors have
        // stopped growing. Adding a string later could move the others and leave the rows pointing
        // at freed memory.
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            table_.push_back({paths_[i].c_str(),
                              reinterpret_cast<const unsigned char*>(data_[i].data()),
                              data_[i].size(), sizes_[i]});
        }
    }
    std::span<const PackedAsset> table() const { return table_; }

private:
    std::vector<std::string> paths_, data_;
    std::vector<std::size_t> sizes_;
    std::vector<PackedAsset> table_;
};

// Built at the first call and shared by the tests that use it. It is handed out by reference
// because a copy's rows would still point into the original's strings.
const TableFixture& site() {
    static const TableFixture fixture({
        {"/index.html", "<!doctype html>page"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/assets/index-abc.css", "body{}"},
        {"/assets/poppins-400-abc.woff2", std::string("wOF2\0\1", 6)},
        {"/about.html", "about"},
        {"/docs/index.html", "docs"},
        {"/docs", "a file named like the folder wins"},
    });
    return fixture;
}

struct LookupCase {
    const char* requested;
    const char* answered_by;
};

class AssetLookupOrder : public testing::TestWithParam<LookupCase> {};

// The path itself, then + ".html", then + "/index.html", then the page document.
TEST_P(AssetLookupOrder, AnswersWithTheFirstCandidateThatExists) {
    static const TableFixture table({
        {"/index.html", "page"},
        {"/assets/index-abc.js", "js"},
        {"/about.html", "about"},
        {"/about/index.html", "about folder"},
        {"/docs/index.html", "docs"},
        {"/notes", "notes file"},
        {"/notes.html", "notes page"},
    });
    auto asset = load(table.table(), GetParam().requested);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->path, GetParam().answered_by);
}

// "/about" has no row of its own, so "/about.html" answers before the folder's index is tried.
// "/docs/" misses throughout: the trailing slash turns the candidates into "/docs/.html" and
// "/docs//index.html", which leaves the page document.
INSTANTIATE_TEST_SUITE_P(Paths, AssetLookupOrder,
                         testing::Values(LookupCase{"/assets/index-abc.js", "/assets/index-abc.js"},
                                         LookupCase{"/notes", "/notes"},
                                         LookupCase{"/about", "/about.html"},
                                         LookupCase{"/docs", "/docs/index.html"},
                                         LookupCase{"/docs/", "/index.html"},
                                         LookupCase{"/index.html", "/index.html"},
                                         LookupCase{"/assets/gone.js", "/index.html"}));

TEST(AssetLookup, EveryUnknownPathYieldsThePageDocument) {
    // These reach the page document by different routes: "/index" gains ".html", the empty path
    // gains "/index.html", and the others match no row and fall through to it.
    for (const char* path : {"/", "", "/conversas/12", "/assets/missing.js", "/index", "/../etc/passwd"}) {
        SCOPED_TRACE(path);
        auto asset = load(site().table(), path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->path, "/index.html");
        EXPECT_EQ(asset->bytes, "<!doctype html>page");
        EXPECT_EQ(asset->content_type, "text/html; charset=utf-8");
    }
}

TEST(AssetLookup, DecompressesTheEntryAndTypesItByExtension) {
    auto script = load(site().table(), "/assets/index-abc.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->bytes, "console.log(1)");
    EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(load(site().table(), "/assets/index-abc.css")->content_type, "text/css; charset=utf-8");
    auto font = load(site().table(), "/assets/poppins-400-abc.woff2");
    EXPECT_EQ(font->content_type, "font/woff2");
    // The explicit length keeps the zero byte and the one after it in the comparison; a plain
    // literal would end at "wOF2".
    EXPECT_EQ(font->bytes, std::string("wOF2\0\1", 6));
    EXPECT_EQ(content_type_for("/assets/velunor-logo-x.png"), "image/png");
    EXPECT_EQ(content_type_for("/assets/x.unknown"), "application/octet-stream");
}

TEST(AssetLookup, AnEmptyTableAnswersNothing) {
    // The fallback is itself a row, so without one even "/index.html" has no answer.
    EXPECT_FALSE(load(std::span<const PackedAsset>{}, "/index.html"));
}

}  // namespace
}  // namespace velunor::assets
