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

// An answer with the shapes a real stream has: event and id fields, a comment, multi-byte
// characters, "[DONE]", and an incomplete last event, written with one form of line end.
struct Answer {
    std::string stream;
    std::vector<std::string> events;
    std::size_t pending;
};

Answer answer_with(std::string_view eol) {
    const std::vector<std::vector<std::string>> events = {
        {": keep-alive"},
        {"id: 1", "event: message", "data: {\"choices\":[{\"delta\":{\"content\":\"Olá, \"}}]}"},
        {"data:{\"choices\":[{\"delta\":{\"reasoning_content\":\"pensando… 🤔\"}}]}"},
        {"data: {\"choices\":[{\"delta\":{\"content\":\"ação\"}}]}"},
        {"data: [DONE]"},
    };
    Answer answer;
    for (const auto& lines : events) {
        std::string event;
        for (const auto& line : lines) event += line + std::string(eol);
        event += eol;
        answer.events.push_back(event);
        answer.stream += event;
    }
    const std::string unfinished = "data: {\"choices\":[{\"delta\":{\"content\":\"sem fim\"}}]}" + std::string(eol);
    answer.stream += unfinished;
    answer.pending = unfinished.size();
    return answer;
}

TEST(SseEventCutter, GivesTheSameEventsWhereverTheStreamIsSplit) {
    // The service's own LF, and the CR LF and CR a proxy may rewrite them to; the CR LF between
    // pieces, and the blank line's bytes in different pieces, come from the split points.
    for (const std::string_view eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(eol)));
        const Answer expected = answer_with(eol);
        const std::string_view answer = expected.stream;
        std::size_t whole_pending = 0;
        ASSERT_EQ(cut({answer}, &whole_pending), expected.events);
        EXPECT_EQ(whole_pending, expected.pending);

        for (std::size_t split = 0; split <= answer.size(); ++split) {
            SCOPED_TRACE(split);
            std::size_t pending = 0;
            EXPECT_EQ(cut({answer.substr(0, split), answer.substr(split)}, &pending), expected.events);
            EXPECT_EQ(pending, expected.pending);
        }
        for (std::size_t a = 0; a < answer.size(); a += 7) {
            for (std::size_t b = a; b <= answer.size(); b += 5) {
                SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
                EXPECT_EQ(cut({answer.substr(0, a), answer.substr(a, b - a), answer.substr(b)}), expected.events);
            }
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < answer.size(); ++i) bytes.push_back(answer.substr(i, 1));
        EXPECT_EQ(cut(bytes), expected.events);
    }
}

TEST(SseEventCutter, CutsOnlyAtABlankLine) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::vector<std::string> events;
        std::size_t pending;
    };
    const std::vector<Case> cases = {
        {{"a\n", "\n"}, {"a\n\n"}, 0},  // the two LFs in different pieces
        {{"a\n", "b\n", "\nc"}, {"a\nb\n\n"}, 1},
        {{"\n\n\n\n"}, {"\n\n", "\n\n"}, 0},
        {{"\n\n\n"}, {"\n\n"}, 1},
        {{"x\n\ny\n\n", "z"}, {"x\n\n", "y\n\n"}, 1},
        {{"", "a", "", "\n\n"}, {"a\n\n"}, 0},
        {{"id: 1\r\ndata: x\r\n\n"}, {"id: 1\r\ndata: x\r\n\n"}, 0},  // CR LF lines, LF LF end: as ever
        {{"a\r\n\r\nb\n\n"}, {"a\r\n\r\n", "b\n\n"}, 0},
        {{"a\r\nb\r\n", "\r", "\n"}, {"a\r\nb\r\n\r\n"}, 0},
        {{"a\n\r\n"}, {"a\n\r\n"}, 0},  // an LF line, then a CR LF blank line
        {{"a\r", "\r"}, {"a\r\r"}, 0},
        {{"a\rb\r\r"}, {"a\rb\r\r"}, 0},
        {{"a\r\r\nb\r\r"}, {"a\r\r", "\nb\r\r"}, 0},  // the LF of CR CR LF opens the next event
        {{"a\rb\r\n"}, {}, 5},                        // CR, then CR LF: two lines, no blank one
        {{"a\r\n\rb"}, {}, 5},                        // a CR after an LF is a CR LF's start
        {{"x\r\r", "\rb\r\r"}, {"x\r\r", "\rb\r\r"}, 0},  // no end inside an earlier blank line
        {{"x\n\n", "\r\nb\n\n"}, {"x\n\n", "\r\nb\n\n"}, 0},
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
