// One streamed answer from start to record: the stream plan made from a written answer, the
// chunked event-stream response that carries it, and the moment its outcome is known — whether
// it went out whole, was cut by the client leaving, or by a shutdown — so the caller can record
// exactly what was delivered.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <httplib.h>

#include "devservice/answer_writer.h"
#include "devservice/event_stream.h"

namespace velunor::devservice {

StreamPlan plan_answer(const Answer& answer, std::string_view model, std::int64_t prompt_tokens);

// The first `count` pieces joined.
std::string joined(const std::vector<std::string>& pieces, std::size_t count);

// Rough token count of a text, as used for prompts: four bytes a token.
std::int64_t approximate_tokens(std::size_t bytes);

using StreamEnd = std::function<void(const StreamOutcome& outcome, std::chrono::milliseconds elapsed)>;

// Makes `res` a chunked "text/event-stream" answer of the plan. `on_end` runs exactly once: when
// every piece has gone out (before [DONE], so that the client finds the answer recorded), or once
// the stream was cut for any reason, also when the client left before the first byte.
void stream_answer(httplib::Response& res, std::shared_ptr<const StreamPlan> plan, double rate,
                   const std::atomic<bool>& stop, StreamEnd on_end);

}  // namespace velunor::devservice
