// The wire form of a streamed answer: server-sent events, each "data: {json}\n\n", carrying
// chat-completion chunks — reasoning deltas first, then content deltas, then a closing chunk with
// the finish reason and the token counts — and "data: [DONE]" last. Pieces go out at a given
// number of tokens per second; several events share one write whenever the writer is behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velunor::devservice {

struct StreamPlan {
    std::string id;     // "chatcmpl-…", the same in every chunk
    std::string model;
    std::int64_t created = 0;  // Unix seconds
    std::vector<std::string> reasoning;
    std::vector<std::string> content;
    std::int64_t prompt_tokens = 0;
};

struct StreamOutcome {
    std::size_t reasoning_sent = 0;
    std::size_t content_sent = 0;
    bool completed = false;  // everything went out, [DONE] included
};

// One event: "data: " + the chunk + "\n\n".
std::string chunk_event(const StreamPlan& plan, const nlohmann::json& delta, const nlohmann::json& finish_reason,
                        const nlohmann::json* usage = nullptr);

// Writes the stream through `write`, pausing so that pieces leave at `rate` per second (0: no
// pause). Ends early when `write` fails (the client left) or `stop` becomes true. `delivered`, when
// given, runs once every piece has gone out and before the closing chunk and [DONE] do: a client
// that acts on [DONE] then finds the answer already recorded.
StreamOutcome write_stream(const StreamPlan& plan, double rate, const std::function<bool(const std::string&)>& write,
                           const std::atomic<bool>& stop,
                           const std::function<void(const StreamOutcome&)>& delivered = {});

}  // namespace velunor::devservice
