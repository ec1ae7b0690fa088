// The chat answer's event cutter against the obvious alternative, an append-and-rescan
// cutter that searches its whole buffer from the start on every piece. Both are fed the same
// realistic answer (thousands of chat-completion chunk events) in pieces of 1, 64 and 1460
// bytes (one TCP segment), and a single 4 MiB and 8 MiB line with no blank line in
// 1460-byte pieces: doubling the line should double the cutter's time, not quadruple it
// (past the processor's cache the time per MiB rises somewhat for any cutter, as the buffer
// no longer fits). After the usual table, the ratios are printed, and the same answer is fed
// in the same pieces to a widely used JavaScript server-sent-events parser under Node (the
// peer's way of doing it; bench/node, installed by bench/install). The answer is also fed with
// CR LF line ends, as a proxy may rewrite them, beside its own form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "service/event_cutter.h"

namespace {

using velunor::service::SseEventCutter;

class NaiveCutter {
public:
    template <typename OnEvent>
    void feed(std::string_view piece, OnEvent&& on_event) {
        buffer_.append(piece);
        for (std::size_t at; (at = buffer_.find("\n\n")) != std::string::npos;) {
            on_event(std::string_view(buffer_).substr(0, at + 2));
            buffer_.erase(0, at + 2);
        }
    }

private:
    std::string buffer_;
};

constexpr int kAnswerEvents = 5000;

const std::string& realistic_answer() {
    static const std::string answer = [] {
        const char* words[] = {"O ", "resultado ", "depende ", "da ", "configuração; ", "veja ", "o ", "exemplo:\\n",
                               "```cpp\\n", "int main() {}\\n", "```\\n", "ação ", "rápida ", "— ", "fim. "};
        std::string text;
        for (int i = 0; i < kAnswerEvents; ++i) {
            const bool reasoning = i < kAnswerEvents / 10;
            text += "data: {\"id\":\"chatcmpl-9f2c1a\",\"object\":\"chat.completion.chunk\",\"created\":1718000000,"
                    "\"model\":\"assistente-grande\",\"choices\":[{\"index\":0,\"delta\":{\"";
            text += reasoning ? "reasoning_content" : "content";
            text += "\":\"";
            text += words[i % std::size(words)];
            text += "\"},\"finish_reason\":null}]}\n\n";
        }
        text += "data: [DONE]\n\n";
        return text;
    }();
    return answer;
}

template <typename Cutter>
void feed_in_pieces(benchmark::State& state, const std::string& stream, std::size_t piece) {
    std::size_t events = 0;
    for (auto _ : state) {
        Cutter cutter;
        std::size_t count = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            cutter.feed(std::string_view(stream).substr(at, piece), [&](std::string_view event) {
                benchmark::DoNotOptimize(event.data());
                ++count;
            });
        }
        events = count;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
}

template <typename Cutter>
void answer_in_pieces(benchmark::State& state) {
    feed_in_pieces<Cutter>(state, realistic_answer(), static_cast<std::size_t>(state.range(0)));
}

// The same answer after a proxy rewrote its line ends to CR LF (the naive cutter, which cuts
// only at LF LF, has no part in it).
const std::string& rewritten_answer() {
    static const std::string answer = [] {
        std::string text;
        for (const char c : realistic_answer()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return text;
    }();
    return answer;
}

void rewritten_answer_in_pieces(benchmark::State& state) {
    feed_in_pieces<SseEventCutter>(state, rewritten_answer(), static_cast<std::size_t>(state.range(0)));
}

// The line arrives as the same 1460-byte segment over and over, so that only the cutter's own
// buffer grows and the source adds nothing to the memory traffic.
template <typename Cutter>
void one_long_line(benchmark::State& state) {
    const std::size_t length = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string segment(1460, 'x');
    for (auto _ : state) {
        Cutter cutter;
        std::size_t count = 0;
        const auto on_event = [&](std::string_view) { ++count; };
        cutter.feed("data: ", on_event);
        for (std::size_t at = 0; at < length; at += segment.size()) {
            cutter.feed(std::string_view(segment).substr(0, std::min(segment.size(), length - at)), on_event);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// The machine may be shared: medians of five repetitions.
BENCHMARK_TEMPLATE(answer_in_pieces, SseEventCutter)->Name("cutter/answer")->Arg(1)->Arg(64)->Arg(1460)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(rewritten_answer_in_pieces)->Name("cutter/crlf_answer")->Arg(1460)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(answer_in_pieces, NaiveCutter)->Name("naive/answer")->Arg(1)->Arg(64)->Arg(1460)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(one_long_line, SseEventCutter)->Name("cutter/line_MiB")->Arg(4)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(one_long_line, NaiveCutter)->Name("naive/line_MiB")->Arg(4)->Arg(8)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time per iteration so the ratios can be printed at the end
// (CPU time, because on a shared machine the wall clock also counts other programs' turns).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0) {
                seconds_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

    void print_ratios() const {
        std::printf("\nRatios (same run, median CPU time):\n");
        for (const char* piece : {"1", "64", "1460"}) {
            const double cutter = at("cutter/answer/" + std::string(piece));
            const double naive = at("naive/answer/" + std::string(piece));
            const double megabytes = static_cast<double>(realistic_answer().size()) / 1e6;
            std::printf("  answer in %4s-byte pieces: cutter %8.1f MB/s %10.0f events/s; naive %8.1f MB/s;"
                        " cutter is %.2fx the naive speed\n",
                        piece, megabytes / cutter, (kAnswerEvents + 1) / cutter, megabytes / naive, naive / cutter);
        }
        const double crlf = at("cutter/crlf_answer/1460");
        std::printf("  the same answer with CR LF line ends (a proxy's rewrite), 1460-byte pieces: cutter %8.1f MB/s,"
                    " %.2fx the time of the LF form\n",
                    static_cast<double>(rewritten_answer().size()) / 1e6 / crlf, crlf / at("cutter/answer/1460"));
        const double cutter4 = at("cutter/line_MiB/4"), cutter8 = at("cutter/line_MiB/8");
        const double naive4 = at("naive/line_MiB/4"), naive8 = at("naive/line_MiB/8");
        std::printf("  one line without a blank line, 8 MiB vs 4 MiB (1460-byte pieces): cutter %.2fx the time"
                    " (linear: 2), naive %.2fx (quadratic: 4)\n", cutter8 / cutter4, naive8 / naive4);
        std::printf("  per MiB: cutter %.3f ms (4 MiB) and %.3f ms (8 MiB); naive %.1f ms and %.1f ms\n",
                    cutter4 * 1e3 / 4, cutter8 * 1e3 / 8, naive4 * 1e3 / 4, naive8 * 1e3 / 8);
        std::printf("  8 MiB line: cutter is %.1fx the naive speed\n", naive8 / cutter8);
        print_javascript_ratios();
    }

private:
    void print_javascript_ratios() const {
        const std::string script = std::string(VELUNOR_BENCH_DIR) + "/node/sse_parser_bench.mjs";
        if (access((std::string(VELUNOR_BENCH_DIR) + "/node/node_modules").c_str(), F_OK) != 0) {
            std::printf("  JavaScript parser: not installed (run bench/install)\n");
            return;
        }
        char path[] = "/tmp/velunor-answer-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return;
        close(fd);
        std::ofstream(path, std::ios::binary) << realistic_answer();
        const std::string command = "node '" + script + "' '" + path + "' 1 64 1460";
        std::string output;
        if (FILE* node = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, node)) > 0;) output.append(buffer, n);
            pclose(node);
        }
        unlink(path);
        const auto result = nlohmann::json::parse(output, nullptr, false);
        if (!result.is_object()) {
            std::printf("  JavaScript parser: no result from node\n");
            return;
        }
        for (const char* piece : {"1", "64", "1460"}) {
            const double cutter = at("cutter/answer/" + std::string(piece));
            const double js = result.value(piece, nlohmann::json::object()).value("seconds", 0.0);
            std::printf("  answer in %4s-byte pieces: JavaScript parser %8.1f MB/s (%d events);"
                        " cutter is %.1fx the JavaScript speed\n",
                        piece, static_cast<double>(realistic_answer().size()) / 1e6 / js,
                        result[piece].value("events", 0), js / cutter);
        }
    }

    double at(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // Every iteration builds a new cutter whose buffer grows to the line's size. Left to its
    // defaults, glibc hands such buffers back to the kernel and maps them afresh, so the
    // long-line figures would measure page faults; keeping freed memory measures the cutting.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
