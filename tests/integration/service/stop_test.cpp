// Ending a transfer on the person's word, over real connections: a streamed answer stopped
// midway, an upload stopped while its body goes out or before it was sent, a stop racing the
// transfer's own end, and the upload's progress as it leaves.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "net/http_client.h"
#include "net/stop_switch.h"
#include "common/worker_pool.h"
#include "raw_server.h"
#include "service/upload.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Chunked and without a length, so only the closing zero chunk ends the answer. Until a script
// sends it, the client has to regard the stream as still running.
const std::string kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// The chunk's size is the event's length in hexadecimal, without the line end that closes the
// chunk. For "um" the event is 48 bytes, blank line included, so the chunk starts with "30". The
// text goes into the JSON as it is and must need no escaping.
std::string token_chunk(std::string_view text) {
    const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(text) + "\"}}]}\n\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", event.size());
    return size + event + "\r\n";
}

bool eventually_true(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// What a stop answered, once it has.
struct StopAnswer {
    // The promise must stay declared before the future, whose initializer uses it: members are
    // initialized in the order of their declaration. Each object serves one stop, since a promise
    // takes a value only once and a future gives it up only once.
    std::promise<bool> promise;
    std::future<bool> future = promise.get_future();

    // The callback points back at this object, which must therefore stay in place until the stop
    // has answered.
    std::function<void(bool)> callback() {
        return [this](bool ended) { promise.set_value(ended); };
    }
    bool get() {
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << "the stop never answered";
        return future.get();
    }
};

TEST(Stop, AnAnswerStoppedMidwayKeepsItsEventsResolvesWithNullAndTheServiceSeesTheConnectionClose) {
    // Written on the server's thread and read on the test's, hence atomic; `script_done` tells the
    // test when the value is final.
    std::atomic<bool> closed = false;
    std::promise<void> script_done;
    RawServer server([&](const RawRequest&, RawConnection& connection) {
        connection.send(kStreamHead);
        connection.send(token_chunk("um"));
        connection.send(token_chunk("dois"));
        // The rest of the answer would follow; the client leaves first.
        closed = connection.closed_by_client(10s);
        script_done.set_value();
    });
    auto state = make_state(server.base());
    auto stop = std::make_shared<net::StopSwitch>();
    std::mutex mutex;
    std::vector<std::string> tokens;
    std::promise<Result> finished;
    service::chat_stream(
        *state, {5, "oi", std::nullopt, std::nullopt},
        [&](const service::StreamEvent& event) {
            std::lock_guard lock(mutex);
            tokens.push_back(event.text);
        },
        [&](Result result) { finished.set_value(std::move(result)); }, stop);

    // Waiting for both tokens places the stop in the middle of the answer: events have arrived,
    // and the closing chunk will never come. The lock is needed because the events are added from
    // another thread.
    ASSERT_TRUE(eventually_true([&] {
        std::lock_guard lock(mutex);
        return tokens.size() == 2;
    }));
    StopAnswer first;
    stop->stop(first.callback());
    EXPECT_TRUE(first.get()) << "the stop did not end a running answer";
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    // A stopped answer counts as a success with a null value, unlike a stopped upload, which is
    // rejected.
    EXPECT_EQ(result.get(), Result(Json(nullptr)));
    EXPECT_EQ(tokens, (std::vector<std::string>{"um", "dois"}));

    StopAnswer again;
    stop->stop(again.callback());
    // The transfer is over by now, so a further stop must still answer, but with false.
    EXPECT_FALSE(again.get()) << "a second stop ended something";
    // The script has to finish before `closed` is read; until then false could just mean that it
    // is still waiting.
    EXPECT_EQ(script_done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(closed) << "the service never saw the connection close";
}

TEST(Stop, AnAnswerStoppedBeforeItIsSentNeverReachesTheService) {
    RawServer server([](const RawRequest&, RawConnection& connection) { connection.send(kStreamHead + "0\r\n\r\n"); });
    auto state = make_state(server.base());
    auto stop = std::make_shared<net::StopSwitch>();
    StopAnswer answer;
    // The switch is thrown before any transfer uses it. It has to answer true at once and remember
    // the stop for the command started next.
    stop->stop(answer.callback());
    EXPECT_TRUE(answer.get());
    const Result result = await([&](Done done) {
        service::chat_stream(*state, {5, "oi", std::nullopt, std::nullopt}, {}, std::move(done), stop);
    });
    EXPECT_EQ(result, Result(Json(nullptr)));
    // Leaves time for a request sent by mistake to arrive, as the empty list would otherwise prove
    // little.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(server.requests().empty());
}

// The transfer's own end and a stop meet on the network thread, which takes one of them: a
// stop that says it ended the transfer sees it reported stopped, one that says it did not
// sees it reported as it ended by itself, and the transfer is reported once either way.
TEST(Stop, AStopRacingTheTransfersOwnEndIsReportedOnce) {
    RawServer server([](const RawRequest&, RawConnection& connection) {
        // No pause after the bytes, so that the transfer's own end comes as early as possible and
        // falls within the range of delays tried below.
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", 0ms);
    });
    auto client = net::HttpClient::create("teste");
    ASSERT_TRUE(client);
    int stopped = 0, finished = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        auto stop = std::make_shared<net::StopSwitch>();
        // Counted apart from the promise, so that the number of reports can be checked by itself
        // once the result is in.
        std::atomic<int> reports = 0;
        std::promise<net::TransferResult> done;
        net::Request request;
        request.method = "GET";
        request.url = server.base() + "/x";
        request.stop = stop;
        net::ResponseHandlers handlers;
        handlers.on_done = [&](net::TransferResult result) {
            ++reports;
            done.set_value(std::move(result));
        };
        client->start(std::move(request), std::move(handlers));
        // The delay grows by 100 microseconds a round, from 0 to 5.9 ms, and so moves the stop
        // from before the transfer's end to after it.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
        StopAnswer answer;
        stop->stop(answer.callback());
        const bool ended = answer.get();
        auto future = done.get_future();
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        const net::TransferResult result = future.get();
        // What the stop answered and what the transfer reported must agree; either outcome is
        // right for a single round.
        if (ended) {
            ++stopped;
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().stopped);
        } else {
            ++finished;
            EXPECT_TRUE(result.has_value()) << result.error().description;
        }
        // Gives a second report time to show itself before the round's counter and promise go
        // away.
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(reports, 1);
    }
    // Both outcomes happen over the rounds; neither branch above went untried.
    EXPECT_GT(stopped, 0);
    // If one of these fails although every round passed, the delays no longer straddle the
    // transfer's end on this machine.
    EXPECT_GT(finished, 0);
}

// Every test gets a fresh fixture, so a switch thrown in one test and the reports gathered there
// do not carry over to the next.
class UploadWatched : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("velunor-stop-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(std::size_t size) {
        const fs::path path = dir_ / "grande.bin";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
        return path.string();
    }

    struct Report {
        std::uint64_t sent, total;
        std::chrono::steady_clock::time_point at;
    };

    service::UploadWatch watch() {
        service::UploadWatch watch;
        // The time is taken as the report arrives, because the spacing between reports is itself
        // under test. The callback uses the fixture, which must outlive the upload.
        watch.progress = [this](std::uint64_t sent, std::uint64_t total) {
            std::lock_guard lock(mutex_);
            reports_.push_back({sent, total, std::chrono::steady_clock::now()});
        };
        // The watch shares the fixture's switch, so a test can throw `stop_` before the upload
        // starts or while it runs.
        watch.stop = stop_;
        return watch;
    }

    std::vector<Report> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    fs::path dir_;
    WorkerPool pool_{2};
    std::shared_ptr<net::StopSwitch> stop_ = std::make_shared<net::StopSwitch>();
    std::mutex mutex_;
    std::vector<Report> reports_;
};

// 24 MiB. Read at most 1 MiB at a time with 40 ms after each piece, it takes about a second,
// enough for several reports 100 ms apart.
constexpr std::size_t kLargeFile = 24u << 20;

TEST_F(UploadWatched, ProgressClimbsAtMostTenTimesASecondToTheWholeForm) {
    // The service takes the body slowly, as a distant one would.
    RawServer server(
        [](const RawRequest& request, RawConnection& connection) {
            // Part of the body may arrive together with the head and already be in `request.body`.
            // Without taking it off, the loop would wait for bytes that never come.
            std::size_t left = std::stoul(*request.header("content-length")) - request.body.size();
            while (left > 0) {
                const std::size_t n = connection.receive(std::min<std::size_t>(left, 1u << 20));
                // The client has gone, so no answer can reach it.
                if (n == 0) return;
                left -= n;
                std::this_thread::sleep_for(40ms);
            }
            connection.send("HTTP/1.1 201 Created\r\nContent-Length: 8\r\n\r\n{\"id\":9}");
        },
        false);
    auto state = make_state(server.base());
    const std::string path = write(kLargeFile);
    // Taken before the upload starts, so that the elapsed time covers every report and the bound
    // at the end holds.
    const auto start = std::chrono::steady_clock::now();
    const Result result =
        await([&](Done done) { service::upload_attachment(*state, pool_, 3, path, std::move(done), watch()); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, Result(Json::parse(R"({"id":9})")));

    const auto seen = reports();
    ASSERT_GE(seen.size(), 3u);
    const std::uint64_t total = seen.front().total;
    EXPECT_GT(total, kLargeFile);  // the form around the file
    int between = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].total, total);
        // Strictly greater: a report that repeats the previous figure is a failure too.
        if (i > 0) EXPECT_GT(seen[i].sent, seen[i - 1].sent) << "at report " << i;
        if (seen[i].sent > 0 && seen[i].sent < total) ++between;
        // Only the report that completes the form may come sooner than 100 ms after the last.
        if (i > 0 && seen[i].sent < total) EXPECT_GE(seen[i].at - seen[i - 1].at, 99ms) << "at report " << i;
    }
    EXPECT_EQ(seen.back().sent, total);
    EXPECT_GE(between, 2) << "no intermediate figures";
    // One report for each full 100 ms, plus one for the first and one for the completing report,
    // which may come early. An upload of 1050 ms may make at most 10 + 2 = 12.
    EXPECT_LE(seen.size(), static_cast<std::size_t>(elapsed / 100ms) + 2);
}

TEST_F(UploadWatched, AnUploadStoppedWhileItsBodyGoesOutDropsTheConnectionAndRejects) {
    std::atomic<bool> closed = false;
    std::promise<void> script_done;
    // The service reads the head and then nothing: the body stalls in the buffers.
    RawServer server(
        [&](const RawRequest&, RawConnection& connection) {
            closed = connection.closed_by_client(10s);
            script_done.set_value();
        },
        false);
    auto state = make_state(server.base());
    const std::string path = write(kLargeFile);
    std::promise<Result> finished;
    service::upload_attachment(*state, pool_, 3, path, [&](Result r) { finished.set_value(std::move(r)); }, watch());
    // The first report shows that the transfer is under way, so the stop hits a running upload and
    // not one still reading its file.
    ASSERT_TRUE(eventually_true([&] { return !reports().empty(); })) << "no progress before the stall";

    StopAnswer answer;
    stop_->stop(answer.callback());
    EXPECT_TRUE(answer.get());
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    const Result outcome = result.get();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().status, 0);
    // Only the start is compared, as more text may follow the reason.
    EXPECT_TRUE(outcome.error().message.starts_with("Falha de conexão: transferência interrompida a pedido"))
        << outcome.error().message;
    EXPECT_EQ(script_done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(closed) << "the service never saw the connection close";
    // The last figure must stay short of the whole, or the stop would have come after the body had
    // already gone out.
    EXPECT_LT(reports().back().sent, reports().back().total);
}

TEST_F(UploadWatched, AnUploadStoppedWhileItsFileIsReadSendsNothing) {
    RawServer server([](const RawRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 201 Created\r\nContent-Length: 8\r\n\r\n{\"id\":9}");
    });
    auto state = make_state(server.base());
    const std::string path = write(1000);
    StopAnswer answer;
    // The switch is thrown before the upload is started, so the result does not depend on how
    // quickly the file is read.
    stop_->stop(answer.callback());
    EXPECT_TRUE(answer.get());
    // The server would accept this upload with a 201, so a rejection can only come from the
    // client's side.
    const Result result =
        await([&](Done done) { service::upload_attachment(*state, pool_, 3, path, std::move(done), watch()); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().status, 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(server.requests().empty());
    // Not even a first report may be made for an upload that never begins to send.
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace velunor::testing
