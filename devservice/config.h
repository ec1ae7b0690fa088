// What one run of the substitute service is told from outside: where it listens, where it keeps its
// state, how fast it writes answers and the few limits a test may want to move. Built by
// `parse_options` from the command line, or directly by tests that run the service in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velunor::devservice {

inline constexpr const char* kDefaultHost = "127.0.0.1";
inline constexpr int kDefaultPort = 8765;
inline constexpr double kDefaultRate = 60.0;
inline constexpr const char* kDefaultDemoPassword = "velunor-demo";
// The setting that replaces the demo accounts' password; its default is kDefaultDemoPassword.
inline constexpr const char* kPasswordVariable = "VELUNOR_DEVSERVICE_PASSWORD";

struct Config {
    std::string host = kDefaultHost;  // always a loopback address
    int port = kDefaultPort;          // 0 picks a free port
    std::optional<std::filesystem::path> state_file;
    // Tokens per second of a streamed answer; 0 writes the answer without any pause.
    double rate = kDefaultRate;
    std::size_t max_upload_bytes = 20u * 1024u * 1024u;
    // Bytes per second an upload's body is read at, as from a distant service; 0 reads it as
    // fast as it comes.
    double upload_rate = 0;
    std::string demo_password = kDefaultDemoPassword;
    // Sample conversations on a fresh state; the usage history and keys are always generated.
    bool samples = true;
    // One more conversation of 200 messages on a fresh state, for the long-history benchmarks.
    bool long_conversation = false;
    bool log_requests = false;  // one line per request on stderr
    // When set, every new answer is this file's text, read as the question arrives: for tests
    // that need a given answer streamed.
    std::optional<std::filesystem::path> answer_file;
};

struct CommandLine {
    Config config;
    bool show_help = false;
};

// Parses argv (argv[0] is skipped). The error is a one-line Portuguese message for stderr.
// `environment_password` is the value of kPasswordVariable when set.
std::expected<CommandLine, std::string> parse_options(const std::vector<std::string>& args,
                                                      std::optional<std::string> environment_password);

std::string help_text();

// "127.0.0.1:8765", "[::1]:0", "localhost:9000" → host and port. Anything that is not a loopback
// address is refused, because the service has demo credentials built in.
std::expected<std::pair<std::string, int>, std::string> parse_listen(const std::string& text);

}  // namespace velunor::devservice
