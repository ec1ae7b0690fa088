// Turning received bytes into text and JSON.
#include <gtest/gtest.h>

#include "service/chat_stream.h"
#include "service/json_text.h"
#include "service/utf8.h"

namespace velunor::service {
namespace {

// Bytes that begin a possible character share one replacement, while a byte that cannot continue
// the sequence starts a new one. F0 9F 98 is a good start, so it gives one; in ED A0 80 the A0 may
// not follow ED, so each of the three bytes gets its own.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequenceWithOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ação 😀", "ação 😀"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xF0\x9F\x98", r},                    // a character cut short
        {"\xF0\x9F\x98" "a", r + "a"},
        {"\xE0\x80", r + r},                    // overlong lead
        {"\xED\xA0\x80", r + r + r},            // a surrogate
        {"\xC0\xAF", r + r},
        {"\xC3", r},
        {"\x80\x80", r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},    // past U+10FFFF
    };
    for (const auto& [bytes, text] : cases) {
        // Prints unprintable bytes as escapes, so the trace stays readable for broken input.
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(utf8_lossy(bytes), text);
        // Valid input must come back unchanged and invalid input must change, so comparing the two
        // columns gives the expected validity without a third one.
        EXPECT_EQ(is_valid_utf8(bytes), bytes == text);
    }
}

TEST(ParseJson, RefusesWhatIsNotOneJsonValueAndAbsurdNesting) {
    EXPECT_EQ(parse_json(R"( {"a":[1,"]]]]"]} )"), Json::parse(R"({"a":[1,"]]]]"]})"));
    // A JSON null is a successful parse and must stay distinct from the empty result that means
    // refusal.
    EXPECT_EQ(parse_json("null"), Json(nullptr));
    EXPECT_FALSE(parse_json(""));
    EXPECT_FALSE(parse_json("{} {}"));
    EXPECT_FALSE(parse_json("{\"a\":1,}"));
    // nested(2) gives "[[]]", so the argument is exactly the depth; the limit itself is accepted
    // and one more level is refused.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)));
    EXPECT_FALSE(parse_json(nested(kMaxJsonDepth + 1)));
    // At a million levels, recursing once per bracket could exhaust the stack, so the refusal has
    // to come back as an ordinary result.
    EXPECT_FALSE(parse_json(nested(1'000'000)));
    // Brackets inside strings, escaped quotes included, do not count as nesting.
    EXPECT_TRUE(parse_json("[\"\\\"" + std::string(1000, '[') + "\"]"));
}

TEST(CompactJson, WritesKeysAscendingWithoutSpacesAndSurvivesBadUtf8) {
    // Keys are sorted at both levels, but the array keeps its order.
    EXPECT_EQ(compact_json(Json::parse(R"({"b": [1, 2.5, {"z": null, "a": "é"}], "a": true})")),
              R"({"a":true,"b":[1,2.5,{"a":"é","z":null}]})");
    EXPECT_EQ(compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

TEST(ChatRequestBody, CarriesIdsOnlyWhenThereAreSomeAndConsentOnlyWhenTrue) {
    struct Case {
        ChatStreamRequest request;
        std::string body;
    };
    // The leading 1 never shows up in a body. An empty id list is treated like an absent one, and
    // false consent like none, while content is written even when empty. The id 9007199254740993
    // is 2^53 + 1, which a double would round to 9007199254740992, so ids must stay integers
    // throughout.
    const std::vector<Case> cases = {
        {{1, "oi", std::nullopt, std::nullopt}, R"({"content":"oi"})"},
        {{1, "oi", std::vector<std::int64_t>{}, false}, R"({"content":"oi"})"},
        {{1, "", std::vector<std::int64_t>{9007199254740993, -1}, true},
         R"({"attachment_ids":[9007199254740993,-1],"consent_auto_route":true,"content":""})"},
        {{1, "linha\n\"aspas\" ç", std::nullopt, true}, R"({"consent_auto_route":true,"content":"linha\n\"aspas\" ç"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(chat_request_body(c.request), c.body);
    }
}

}  // namespace
}  // namespace velunor::service
