/*
 * Carries a written answer to the client as a chunked event stream and reports once how it ended.
 * The plan holds the answer already split into pieces, and stream_answer only installs callbacks
 * on the response, so the writing happens after it has returned. Those callbacks share one heap
 * block with the latest outcome and a flag that lets the first report win.
 */
#include "devservice/chat_turn.h"

#include <cstdio>
#include <exception>

#include "devservice/secrets.h"
#include "devservice/time_text.h"
#include "devservice/token_split.h"

namespace velunor::devservice {

StreamPlan plan_answer(const Answer& answer, std::string_view model, std::int64_t prompt_tokens) {
    StreamPlan plan;
    plan.id = "chatcmpl-" + random_hex(12);
    plan.model = std::string(model);
    plan.created = now().time_since_epoch().count();
    plan.reasoning = split_tokens(answer.reasoning);
    plan.content = split_tokens(answer.content);
    plan.prompt_tokens = prompt_tokens;
    return plan;
}

std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string out;
    // A count beyond the last piece yields the whole text, and 0 yields an empty string.
    for (std::size_t i = 0; i < count && i < pieces.size(); ++i) out += pieces[i];
    return out;
}

// Rounds up, so 5 bytes count as (5 + 3) / 4 = 2 tokens, while an empty text stays at 0.
std::int64_t approximate_tokens(std::size_t bytes) { return static_cast<std::int64_t>((bytes + 3) / 4); }

void stream_answer(httplib::Response& res, std::shared_ptr<const StreamPlan> plan, double rate,
                   const std::atomic<bool>& stop, StreamEnd on_end) {
    struct Shared {
        StreamOutcome outcome;
        bool recorded = false;
        // Elapsed time runs from the setup of the response, so it includes the pause before the
        // first token.
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        StreamEnd on_end;

        // Never throws: it runs inside the stream's writer and while the response is destroyed.
        void record(const StreamOutcome& what) noexcept {
            // A complete stream is reported from inside write_stream, and the release callback
            // then calls again; this check drops the second report.
            if (recorded) return;
            recorded = true;
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            try {
                on_end(what, elapsed);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "velunor-devservice: falha ao registrar a resposta: %s\n", e.what());
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->on_end = std::move(on_end);
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    // The plan and the shared block are kept alive by their captures, but `stop` is held by
    // reference and must outlive the response.
    res.set_chunked_content_provider(
        "text/event-stream",
        [plan, rate, &stop, shared](std::size_t, httplib::DataSink& sink) {
            shared->outcome = write_stream(
                *plan, rate, [&sink](const std::string& bytes) { return sink.write(bytes.data(), bytes.size()); },
                stop, [&shared](const StreamOutcome& whole) { shared->record(whole); });
            if (!shared->outcome.completed) return false;  // drops the connection: the answer is cut
            sink.done();
            return true;
        },
        // Runs once the response is finished with, whether or not the provider ever ran: records
        // a stream that was cut before all of it went out.
        [shared](bool) { shared->record(shared->outcome); });
}

}  // namespace velunor::devservice
