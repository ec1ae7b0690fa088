/*
 * Writes an answer plan as server-sent events at a set token rate, reasoning first and content
 * after it. Events collect in a buffer that is flushed before a pause, when it grows large and at
 * the end, and the outcome counts only pieces whose write succeeded. A failed write or a stop
 * request ends the loop early with the counts reached so far.
 */
#include "devservice/event_stream.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velunor::devservice {
namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// A real model takes a moment before its first token; twenty tokens' time, at most 0.4 s.
constexpr double kFirstTokenTokens = 20;
// At 60 tokens per second the first delay is 20 / 60 s, about 333 ms; below 50 per second this cap
// takes over.
constexpr auto kMaxFirstTokenDelay = std::chrono::milliseconds(400);
// Past this size the pending events go out even when the writer is ahead of time.
constexpr std::size_t kMaxBatch = 32 * 1024;
// Long pauses are slept in slices so that a shutdown is noticed quickly.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);

// True once the time has come, false if a stop was requested first, even when the time is already
// past.
bool sleep_until(SteadyClock::time_point when, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        auto now = SteadyClock::now();
        if (now >= when) return true;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(when - now, kSleepSlice));
    }
    return false;
}

}  // namespace

std::string chunk_event(const StreamPlan& plan, const json& delta, const json& finish_reason, const json* usage) {
    json chunk{{"id", plan.id},
               {"object", "chat.completion.chunk"},
               {"created", plan.created},
               {"model", plan.model},
               {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish_reason}}})}};
    if (usage) chunk["usage"] = *usage;
    // Invalid UTF-8 is replaced instead of making dump throw. The compact dump escapes line
    // breaks, so the event stays on one data line, and the blank line ends it.
    return "data: " + chunk.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

StreamOutcome write_stream(const StreamPlan& plan, double rate, const std::function<bool(const std::string&)>& write,
                           const std::atomic<bool>& stop, const std::function<void(const StreamOutcome&)>& delivered) {
    StreamOutcome outcome;
    std::string pending;
    std::size_t queued_reasoning = 0, queued_content = 0;
    // Pieces count as sent only once the write that carried them succeeded.
    auto flush = [&] {
        // Nothing pending counts as success, so no empty write is issued.
        if (pending.empty()) return true;
        bool ok = write(pending);
        pending.clear();
        if (ok) {
            outcome.reasoning_sent = queued_reasoning;
            outcome.content_sent = queued_content;
        }
        return ok;
    };

    auto start = SteadyClock::now();
    SteadyClock::duration first_delay{};
    std::chrono::duration<double> per_token{};
    if (rate > 0) {
        per_token = std::chrono::duration<double>(1.0 / rate);
        first_delay = std::min<SteadyClock::duration>(
            std::chrono::duration_cast<SteadyClock::duration>(per_token * kFirstTokenTokens), kMaxFirstTokenDelay);
    }

    std::size_t total = plan.reasoning.size() + plan.content.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (rate > 0) {
            // Due times are counted from the start, so delays do not add up. At 50 tokens per
            // second, piece 10 is due at 400 + 10 * 20 = 600 ms; a writer running late skips the
            // pauses until it has caught up.
            auto due = start + first_delay + std::chrono::duration_cast<SteadyClock::duration>(per_token * i);
            if (SteadyClock::now() < due) {
                // Sent before sleeping, or the client would receive the earlier pieces a pause too
                // late.
                if (!flush()) return outcome;
                if (!sleep_until(due, stop)) return outcome;
            }
        }
        if (stop.load()) return outcome;
        if (i < plan.reasoning.size()) {
            json delta{{"reasoning_content", plan.reasoning[i]}};
            if (i == 0) delta["role"] = "assistant";
            pending += chunk_event(plan, delta, nullptr);
        } else {
            // With 3 reasoning pieces, i = 5 is content piece 2.
            std::size_t k = i - plan.reasoning.size();
            json delta{{"content", plan.content[k]}};
            if (i == 0) delta["role"] = "assistant";
            pending += chunk_event(plan, delta, nullptr);
        }
        if (i < plan.reasoning.size()) ++queued_reasoning;
        else ++queued_content;
        if (pending.size() >= kMaxBatch && !flush()) return outcome;
    }
    if (!flush()) return outcome;
    if (delivered) {
        // A copy carries the completed flag, because the outcome itself is complete only once the
        // closing events are out.
        StreamOutcome whole = outcome;
        whole.completed = true;
        delivered(whole);
    }
    auto completion = static_cast<std::int64_t>(total);
    json usage{{"prompt_tokens", plan.prompt_tokens},
               {"completion_tokens", completion},
               {"total_tokens", plan.prompt_tokens + completion}};
    pending += chunk_event(plan, json::object(), "stop", &usage);
    pending += "data: [DONE]\n\n";
    // If this last write fails the caller gets completed = false, although `delivered` has already
    // been told that every piece went out.
    outcome.completed = flush();
    return outcome;
}

}  // namespace velunor::devservice
