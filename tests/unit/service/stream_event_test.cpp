// Reading one complete event of a chat answer into the pieces pushed to the page.
#include <gtest/gtest.h>

#include "service/stream_event.h"

namespace velunor::service {
namespace {

using Pushed = std::vector<std::pair<std::string, std::string>>;

// Gathers what one event pushes as type and text pairs, in call order. The callback writes to a
// local vector by reference, so this relies on read_stream_event making its calls before it
// returns. An event that pushes nothing gives an empty vector.
Pushed read(std::string_view event) {
    Pushed pushed;
    read_stream_event(event, [&](StreamEvent e) { pushed.emplace_back(e.type, e.text); });
    return pushed;
}

// Wraps members in a single choice, so `"content":"oi"` becomes
// `{"choices":[{"delta":{"content":"oi"}}]}`. The members are pasted in unescaped and must already
// be JSON text. The "data:" prefix and line ends are left to the cases, which vary them.
std::string delta(std::string_view members) {
    return "{\"choices\":[{\"delta\":{" + std::string(members) + "}}]}";
}

// Within one payload the order is fixed by kind, not by the position of the keys: content comes
// before reasoning, and delta before message, even when the JSON lists them the other way round.
// Across data lines, line order decides.
TEST(ReadStreamEvent, PushesAnswerAndReasoningPiecesInTheirOrder) {
    struct Case {
        const char* name;
        std::string event;
        Pushed pushed;
    };
    const std::vector<Case> cases = {
        {"with space", "data: " + delta(R"("content":"oi")") + "\n\n", {{"token", "oi"}}},
        {"without space", "data:" + delta(R"("content":"oi")") + "\n\n", {{"token", "oi"}}},
        {"two spaces", "data:  " + delta(R"("content":"oi")") + "\n\n", {{"token", "oi"}}},
        {"CR LF lines", "data: " + delta(R"("content":"oi")") + "\r\n\r\n", {{"token", "oi"}}},
        {"CR LF lines each read", "id: 1\r\ndata: " + delta(R"("content":"a")") + "\r\ndata: " +
             delta(R"("content":"b")") + "\r\n\r\n", {{"token", "a"}, {"token", "b"}}},
        {"CR lines", "event: message\rdata: " + delta(R"("content":"a")") + "\rdata: " + delta(R"("content":"b")") +
             "\r\r", {{"token", "a"}, {"token", "b"}}},
        {"content then reasoning", "data: " + delta(R"("reasoning_content":"r","content":"c")") + "\n\n",
         {{"token", "c"}, {"reasoning", "r"}}},
        {"delta and message",
         R"(data: {"choices":[{"message":{"content":"m"},"delta":{"content":"d"}}]})" "\n\n",
         {{"token", "d"}, {"token", "m"}}},
        {"each data line on its own",
         "data: " + delta(R"("content":"a")") + "\ndata: " + delta(R"("content":"b")") + "\n\n",
         {{"token", "a"}, {"token", "b"}}},
        {"only the first choice",
         R"(data: {"choices":[{"delta":{"content":"1"}},{"delta":{"content":"2"}}]})" "\n\n", {{"token", "1"}}},
        {"other fields and comments",
         "event: x\nid: 3\n: note\nretry: 5\n data: " + delta(R"("content":"no")") + "\ndata: " +
             delta(R"("content":"yes")") + "\n\n",
         {{"token", "yes"}}},
        {"text kept exactly", "data: " + delta(R"("content":"  a\nb \u00e9 😀 ")") + "\n\n",
         {{"token", "  a\nb é 😀 "}}},
        {"bad UTF-8 replaced", "data: " + delta("\"content\":\"a\xFF" "b\"") + "\n\n", {{"token", "a\xEF\xBF\xBD" "b"}}},
        {"empty content", "data: " + delta(R"("content":"")") + "\n\n", {}},
        {"null content", "data: " + delta(R"("content":null,"reasoning_content":null)") + "\n\n", {}},
        {"content not a string", "data: " + delta(R"("content":5)") + "\n\n", {}},
        {"[DONE]", "data: [DONE]\n\n", {}},
        {"not JSON", "data: {oops\n\n", {}},
        {"empty payload", "data:\ndata: \n\n", {}},
        {"no choices", R"(data: {"usage":{"total_tokens":3}})" "\n\n", {}},
        {"empty choices", R"(data: {"choices":[]})" "\n\n", {}},
        {"choices not an array", R"(data: {"choices":{"delta":{"content":"x"}}})" "\n\n", {}},
        {"not an object", R"(data: ["choices"])" "\n\n", {}},
        {"short lines", "dat\nd\n\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so an extra, missing or reordered piece fails the case.
        EXPECT_EQ(read(c.event), c.pushed);
    }
}

// The text itself is compared, not parsed JSON, because key order is the point: sorted keys would
// put "text" before "type".
TEST(StreamEvent, ItsJsonFormHasTypeBeforeText) {
    EXPECT_EQ(to_json_text(StreamEvent{"reasoning", "é \"x\""}), R"({"type":"reasoning","text":"é \"x\""})");
}

}  // namespace
}  // namespace velunor::service
