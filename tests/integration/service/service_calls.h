// Running service commands from a test: start one, wait for its single `done`, and collect
// the stream events it emitted before that.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/api_state.h"
#include "service/auth.h"
#include "service/chat_stream.h"
#include "service/result.h"

namespace velunor::service {

// Readable test failures: the JSON a result resolves or rejects with.
inline void PrintTo(const Result& result, std::ostream* out) {
    *out << (result ? "resolved " + result->dump() : "rejected " + to_json_text(result.error()));
}

}  // namespace velunor::service

namespace velunor::testing {

using service::Done;
using service::Json;
using service::Result;

inline std::unique_ptr<service::ApiState> make_state(std::string base) {
    auto state = service::create_api_state(std::move(base));
    EXPECT_TRUE(state.has_value());
    return state ? std::move(*state) : nullptr;
}

// Starts the command and waits for its result. A command that never answers fails the test
// instead of hanging it.
template <typename Start>
Result await(Start start) {
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    start(Done([promise](Result result) { promise->set_value(std::move(result)); }));
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the command never answered";
        return std::unexpected(service::ServiceError{});
    }
    return future.get();
}

struct StreamOutcome {
    std::vector<std::pair<std::string, std::string>> events;  // (type, text)
    Result result;
    bool emitted_after_done = false;
};

inline StreamOutcome await_stream(service::ApiState& state, service::ChatStreamRequest request) {
    struct Shared {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::string>> events;
        bool done = false;
        bool late = false;
    };
    auto shared = std::make_shared<Shared>();
    auto emit = [shared](const service::StreamEvent& event) {
        std::lock_guard lock(shared->mutex);
        if (shared->done) shared->late = true;
        shared->events.emplace_back(event.type, event.text);
    };
    Result result = await([&](Done done) {
        service::chat_stream(state, std::move(request), emit, [shared, done](Result r) {
            {
                std::lock_guard lock(shared->mutex);
                shared->done = true;
            }
            done(std::move(r));
        });
    });
    std::lock_guard lock(shared->mutex);
    return StreamOutcome{shared->events, std::move(result), shared->late};
}

// A session save that records the cookie held at the time of each save.
class SaveRecorder {
public:
    explicit SaveRecorder(service::ApiState& state) : state_(state) {}

    service::SaveSession saver() {
        return [this](std::function<void()> then) {
            {
                std::lock_guard lock(mutex_);
                saved_.push_back(state_.cookie());
            }
            then();
        };
    }

    std::vector<std::optional<std::string>> saved() const {
        std::lock_guard lock(mutex_);
        return saved_;
    }

private:
    service::ApiState& state_;
    mutable std::mutex mutex_;
    std::vector<std::optional<std::string>> saved_;
};

// Checks a rejection against its status, message and detail (absent when `detail` is).
inline void expect_error(const Result& result, std::uint16_t status, const std::string& message,
                         std::optional<Json> detail = std::nullopt) {
    ASSERT_FALSE(result.has_value()) << "resolved with " << result->dump();
    EXPECT_EQ(result.error().status, status);
    EXPECT_EQ(result.error().message, message);
    EXPECT_EQ(result.error().detail.has_value(), detail.has_value());
    if (detail && result.error().detail) {
        EXPECT_EQ(*result.error().detail, *detail);
    }
}

}  // namespace velunor::testing
