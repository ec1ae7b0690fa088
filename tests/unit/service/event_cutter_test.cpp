// The event cutter is fed byte pieces; wherever the pieces are split, the same events must
// come out, in order, each exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/event_cutter.h"

namespace velunor::service {
namespace {

std::vector<std::string> cut(const std::vector<std::string_view>& pieces, std::size_t* pending = nullptr) {
    SseEventCutter cutter;
    std::vector<std::string> events;
    for (auto piece : pieces) cutter.feed(piece, [&](std::string_view event) { events.emplace_back(event); });
    if (pending) *pending = cutter.pending();
    return events;
}

// An answer with the shapes a real stream has: CR LF lines, event and id fields, a comment,
// multi-byte characters, "[DONE]", and an incomplete last event.
const std::string kAnswer =
    ": keep-alive\n\n"
    "id: 1\r\nevent: message\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"Olá, \"}}]}\r\n\n"
    "data:{\"choices\":[{\"delta\":{\"reasoning_content\":\"pensando… 🤔\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"ação\"}}]}\n\n"
    "data: [DONE]\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"sem fim\"}}]}\n";

TEST(SseEventCutter, GivesTheSameEventsWhereverTheStreamIsSplit) {
    std::size_t whole_pending = 0;
    const auto whole = cut({kAnswer}, &whole_pending);
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0], ": keep-alive\n\n");
    EXPECT_EQ(whole[4], "data: [DONE]\n\n");
    EXPECT_EQ(whole_pending, std::string("data: {\"choices\":[{\"delta\":{\"content\":\"sem fim\"}}]}\n").size());

    const std::string_view answer = kAnswer;
    for (std::size_t split = 0; split <= answer.size(); ++split) {
        SCOPED_TRACE(split);
        std::size_t pending = 0;
        EXPECT_EQ(cut({answer.substr(0, split), answer.substr(split)}, &pending), whole);
        EXPECT_EQ(pending, whole_pending);
    }
    for (std::size_t a = 0; a < answer.size(); a += 7) {
        for (std::size_t b = a; b <= answer.size(); b += 5) {
            SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
            EXPECT_EQ(cut({answer.substr(0, a), answer.substr(a, b - a), answer.substr(b)}), whole);
        }
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < answer.size(); ++i) bytes.push_back(answer.substr(i, 1));
    EXPECT_EQ(cut(bytes), whole);
}

TEST(SseEventCutter, CutsOnlyWhereTwoLfBytesMeet) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::vector<std::string> events;
        std::size_t pending;
    };
    const std::vector<Case> cases = {
        {{"a\r\n\r\nb\n\n"}, {"a\r\n\r\nb\n\n"}, 0},   // CR LF CR LF is no event end
        {{"a\n", "\n"}, {"a\n\n"}, 0},                  // the two LFs in different pieces
        {{"a\n", "b\n", "\nc"}, {"a\nb\n\n"}, 1},
        {{"\n\n\n\n"}, {"\n\n", "\n\n"}, 0},
        {{"\n\n\n"}, {"\n\n"}, 1},
        {{"x\n\ny\n\n", "z"}, {"x\n\n", "y\n\n"}, 1},
        {{"", "a", "", "\n\n"}, {"a\n\n"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        std::size_t pending = 0;
        EXPECT_EQ(cut(c.pieces, &pending), c.events);
        EXPECT_EQ(pending, c.pending);
    }
}

TEST(SseEventCutter, KeepsOnlyTheIncompleteEventBetweenPieces) {
    SseEventCutter cutter;
    std::vector<std::string> events;
    const auto keep = [&](std::string_view event) { events.emplace_back(event); };
    const std::string big(1 << 20, 'x');
    cutter.feed("data: a\n\ndata: ", keep);
    EXPECT_EQ(cutter.pending(), 6u);
    for (int i = 0; i < 4; ++i) cutter.feed(big, keep);
    EXPECT_EQ(cutter.pending(), 6u + 4 * big.size());
    cutter.feed("\n\ndata: b", keep);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].size(), 6u + 4 * big.size() + 2);
    EXPECT_EQ(cutter.pending(), 7u);
}

}  // namespace
}  // namespace velunor::service
