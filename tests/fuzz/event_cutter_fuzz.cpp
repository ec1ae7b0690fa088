// The chat stream's event cutter and event reader against any bytes, cut into pieces anywhere:
// the events must be exactly those a plain search of the whole stream finds, and reading each
// one must stay within its contract.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "service/event_cutter.h"
#include "service/stream_event.h"

namespace {

// Each event ends where the first of the blank-line forms found after its start ends.
std::vector<std::string> cut_whole(const std::string& stream, std::size_t& rest) {
    std::vector<std::string> events;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = std::string::npos;
        for (const std::string_view blank : {"\n\n", "\n\r\n", "\r\r"}) {
            if (const auto at = stream.find(blank, start); at != std::string::npos) {
                end = std::min(end, at + blank.size());
            }
        }
        if (end == std::string::npos) break;
        events.push_back(stream.substr(start, end - start));
        start = end;
    }
    rest = stream.size() - start;
    return events;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velunor::service;
    FuzzedDataProvider input(data, size);
    std::vector<std::string> pieces;
    std::string stream;
    while (input.remaining_bytes() > 0) {
        // Long enough for both of the cutter's ways through a piece (it looks for a CR first in
        // pieces of 256 bytes or more).
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 600);
        pieces.push_back(input.ConsumeBytesAsString(length));
        stream += pieces.back();
    }

    SseEventCutter cutter;
    std::vector<std::string> events;
    for (const auto& piece : pieces) {
        cutter.feed(piece, [&](std::string_view event) {
            events.emplace_back(event);
            read_stream_event(event, [](StreamEvent pushed) {
                check(pushed.type == "token" || pushed.type == "reasoning");
                check(!pushed.text.empty());
                check(!to_json_text(pushed).empty());
            });
        });
    }
    std::size_t rest = 0;
    check(events == cut_whole(stream, rest));
    check(cutter.pending() == rest);
    return 0;
}
