// The optional state file: loaded once at start, written in the background after changes and once
// more at shutdown. Every write goes to a temporary file in the same directory, is flushed to disk
// and then renamed over the old file, so a crash leaves either the old or the new state, whole.
#pragma once

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "devservice/state.h"

namespace velunor::devservice {

// No file yet gives an empty optional (start fresh). A file that cannot be read or parsed is an
// error: the service then refuses to start rather than overwrite what it could not understand.
std::expected<std::optional<State>, std::string> load_state_file(const std::filesystem::path& path);

// Writes `text` to `path` atomically, readable by the owner only.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       const std::string& text);

class StateSaver {
public:
    // `snapshot` serialises the current state; it is called on the saver's thread.
    StateSaver(std::filesystem::path path, std::function<std::string()> snapshot);
    ~StateSaver();  // flushes

    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    void changed();
    // Writes now if anything changed since the last write; returns the error of that write.
    std::expected<void, std::string> flush();

private:
    void work();
    std::expected<void, std::string> save_now();

    std::filesystem::path path_;
    std::function<std::string()> snapshot_;
    std::mutex mutex_;
    std::mutex write_mutex_;  // one write at a time, from the thread or from flush()
    std::condition_variable wake_;
    bool dirty_ = false;
    bool last_write_failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velunor::devservice
