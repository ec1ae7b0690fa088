// The command surface in a test: an AppContext over a fake desktop, a scratch data folder, and
// the recorded answers of the commands called through dispatch_command.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app_context.h"
#include "app/command_table.h"
#include "fake_desktop.h"
#include "platform/linux/storage/json_file_store.h"

namespace velunor::app::testing_support {

using Json = nlohmann::json;

class RecordingReply : public platform::Reply {
public:
    void resolve_text(std::string text) override { settle(true, std::move(text)); }
    void reject_text(std::string text) override { settle(false, std::move(text)); }

    // Waits for the answer (async commands answer from a worker thread).
    std::pair<bool, Json> wait() {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, std::chrono::seconds(10), [&] { return answer_.has_value(); });
        if (!answer_) return {false, Json("no answer")};
        return {answer_->first, Json::parse(answer_->second)};
    }

private:
    void settle(bool ok, std::string text) {
        std::lock_guard lock(mutex_);
        if (answer_) return;
        answer_.emplace(ok, std::move(text));
        answered_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<std::pair<bool, std::string>> answer_;
};

class RecordingChannel : public platform::Channel {
public:
    explicit RecordingChannel(std::uint64_t id) : id_(id) {}
    void send_text(std::string text) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(text));
    }
    std::uint64_t id() const override { return id_; }

private:
    std::uint64_t id_;
    std::mutex mutex_;
    std::vector<std::string> sent_;
};

// A loopback port that takes connections into its backlog and never answers them: a request
// sent there stays in flight until the client ends it.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

class FileAutostart : public platform::Autostart {
public:
    std::expected<bool, std::string> is_enabled() override { return enabled; }
    std::optional<std::string> enable() override { enabled = true; return std::nullopt; }
    std::optional<std::string> disable() override { enabled = false; return std::nullopt; }
    bool enabled = false;
};

class NoCredentials : public platform::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read() override {
        return std::unexpected("none");
    }
    bool write(const std::string&) override { return false; }
    bool remove() override { return false; }
};

class NoProxyPasswords : public platform::ProxyPasswords {
public:
    std::expected<std::map<std::string, ProxyCredentials>, std::string> read_all() override {
        return std::unexpected("none");
    }
    bool write(const std::string&, const ProxyCredentials&) override { return false; }
};

class CommandSurface : public testing::Test {
protected:
    CommandSurface()
        // Nothing listens on port 1: a command body that ran would fail with a connection
        // error, a ServiceError object, never with the bridge's own refusal text.
        : api_(*service::create_api_state("http://127.0.0.1:1")),
          stores_(scratch_.path),
          app_{*api_,      stores_, credentials_, workers_, saves_, desktop_, dropped_, autostart_,
               stops_,     proxy_,  questions_,  proxy_passwords_} {}

    std::pair<bool, Json> call(const std::string& window, const std::string& command, Json args) {
        auto reply = start(window, command, std::move(args));
        return reply->wait();
    }

    // Starts the command and hands back its reply, answered or not.
    std::shared_ptr<RecordingReply> start(const std::string& window, const std::string& command, Json args) {
        auto reply = std::make_shared<RecordingReply>();
        platform::Invocation invocation{window, command, std::move(args), reply,
                                        [](std::uint64_t id) -> std::shared_ptr<platform::Channel> {
                                            return std::make_shared<RecordingChannel>(id);
                                        }};
        dispatch_command(app_, invocation);
        return reply;
    }

    // First member, so it is removed last, after the pools that may still be saving into it.
    struct Scratch {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velunor-command-table-" + std::to_string(getpid()));
        Scratch() { std::filesystem::remove_all(path); }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch_;
    std::unique_ptr<service::ApiState> api_;
    platform::linux_desktop::JsonFileStores stores_;
    NoCredentials credentials_;
    WorkerPool workers_{2};
    WorkerPool saves_{1};
    FakeDesktop desktop_;
    DroppedFiles dropped_;
    FileAutostart autostart_;
    TransferStops stops_;
    ProxySetting proxy_;
    ProxyQuestions questions_{{}};
    NoProxyPasswords proxy_passwords_;
    AppContext app_;
};

}  // namespace velunor::app::testing_support
