// The pieces of an upload that do not need a server: the name, the media type and the form.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "service/media_type.h"
#include "service/multipart.h"

namespace velunor::service {
namespace {

// Only what follows the last dot counts, so "arquivo.tar.gz" is judged by "gz". A leading dot
// alone starts no extension: ".bashrc" has none, but "..pdf" does. A missing, unknown or badly
// encoded extension falls back to application/octet-stream.
TEST(MediaTypeFor, MatchesTheExtensionWithoutRegardToCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.pdf", "application/pdf"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.webp", "image/webp"},
        {"a.txt", "text/plain"},
        {"a.log", "text/plain"},
        {"a.py", "text/plain"},
        {"a.cpp", "text/plain"},
        {"a.md", "text/markdown"},
        {"a.csv", "text/csv"},
        {"a.json", "application/json"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"a.ts", "video/vnd.dlna.mpeg-tts"},
        {"a.java", "application/octet-stream"},
        // From the system's database.
        {"a.gif", "image/gif"},
        {"a.html", "text/html"},
        {"a.zip", "application/zip"},
        {"Relatório Final.PDF", "application/pdf"},
        {"foto.JpEg", "image/jpeg"},
        {"arquivo.tar.gz", "application/gzip"},
        {"Makefile", "application/octet-stream"},
        {".bashrc", "application/octet-stream"},
        {"..pdf", "application/pdf"},
        {"fim.", "application/octet-stream"},
        {"x.naoexiste", "application/octet-stream"},
        {"x.p\xFF" "f", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(media_type_for(name), type);
    }
}

// A trailing slash or "/." is dropped first, so a folder path still yields the folder's name. When
// no real name is left, as with "/", ".." or an empty path, the fallback is "arquivo". Bad bytes
// are replaced, which keeps the name valid UTF-8.
TEST(UploadFileName, IsTheLastComponentOrArquivo) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ana/Relatório final.PDF", "Relatório final.PDF"},
        {"relativo.txt", "relativo.txt"},
        {"/home/ana/pasta/", "pasta"},
        {"/home/ana/pasta/.", "pasta"},
        {"/home/ana/..", "arquivo"},
        {"/", "arquivo"},
        {"", "arquivo"},
        {".", "arquivo"},
        {"/tmp/n\xFFo.txt", "n\xEF\xBF\xBDo.txt"},
    };
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(upload_file_name(path), name);
    }
}

TEST(QuotedFileName, EscapesWhatWouldEndTheQuoteOrTheLine) {
    EXPECT_EQ(quoted_file_name("plano \"B\" \\ final.txt"), "plano \\\"B\\\" \\\\ final.txt");
    // A raw CR LF would end the header line and turn the rest of the name into a header of its
    // own, so both become percent codes. Quotes and backslashes get a backslash instead.
    EXPECT_EQ(quoted_file_name("a\r\nContent-Type: text/html.txt"), "a%0D%0AContent-Type: text/html.txt");
    EXPECT_EQ(quoted_file_name("ação ñ.pdf"), "ação ñ.pdf");
}

TEST(RandomBoundary, IsFourSixteenDigitHexNumbersAndNewEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string boundary = random_boundary();
        // Three groups with a hyphen and a last one without make 4 * 16 + 3 = 67 characters, with
        // lower-case digits only.
        EXPECT_TRUE(std::regex_match(boundary, std::regex("([0-9a-f]{16}-){3}[0-9a-f]{16}"))) << boundary;
        seen.insert(boundary);
    }
    // The set drops repeats, so it reaches 50 only if every boundary was different.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(FileForm, SharesTheFileBytesAndReadsBackInOrder) {
    // The length is given because the bytes hold a NUL; built from the bare literal, the string
    // would stop at "ab".
    const auto content = std::make_shared<const std::string>(std::string("ab\0c", 4));
    const net::RequestBody body = file_form("B", "x.pdf", "application/pdf", content);
    // The count again carries the text past the NUL: 101 bytes of opening and headers, 4 of file
    // content and 9 of closing boundary make 114.
    const std::string expected = std::string(
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\nab\0c\r\n--B--\r\n", 114);
    ASSERT_EQ(body.size(), expected.size());
    // One owner is the local pointer and the other is the body; a body with its own copy would
    // leave the count at 1.
    EXPECT_EQ(content.use_count(), 2) << "the body holds the same bytes, not a copy";
    // Read back in awkward slices, as curl may ask for them, and again from an offset.
    std::string out;
    // Seven does not divide 114, and the slices straddle the joins between headers, file bytes and
    // closing boundary.
    char slice[7];
    for (std::size_t at = 0; at < body.size();) {
        // The offset is absolute and a read may return less than asked, so the loop advances by
        // what it got.
        const std::size_t n = body.read(at, slice, sizeof slice);
        // A read of nothing before the end would loop forever, so this stops the test.
        ASSERT_GT(n, 0u);
        out.append(slice, n);
        at += n;
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(body.read(body.size(), slice, sizeof slice), 0u);
    // Asking for 7 bytes with 3 left returns just those 3, and going back after reaching the end
    // still works.
    EXPECT_EQ(body.read(expected.size() - 3, slice, sizeof slice), 3u);
}

}  // namespace
}  // namespace velunor::service
