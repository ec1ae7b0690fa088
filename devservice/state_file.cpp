/*
 * Loads the saved state at start and keeps the file current from a background thread. changed()
 * only sets dirty_ and wakes work(), which waits out a burst, clears the flag and calls
 * save_now(); flush() does the same on the caller's thread without the wait. mutex_ guards the
 * three flags and is not held during disk work, while write_mutex_ spans a whole snapshot and
 * write.
 */
#include "devservice/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// Changes that come in bursts (a stream's end, a page that saves twice) are written once.
constexpr auto kCoalesceDelay = std::chrono::milliseconds(200);

std::string system_error_text(int err) { return std::strerror(err); }

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<std::optional<State>, std::string> load_state_file(const std::filesystem::path& path) {
    std::error_code ec;
    // exists() also returns false when the lookup itself fails, so only a false without an error
    // code counts as a missing file; other failures go on to the open below.
    if (!std::filesystem::exists(path, ec) && !ec) return std::optional<State>{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(strf("não consegui abrir {}: {}", path.string(), system_error_text(errno)));
    std::stringstream text;
    text << in.rdbuf();
    try {
        return std::optional<State>{state_from_json(nlohmann::json::parse(text.str()))};
    } catch (const std::exception& e) {
        return std::unexpected(strf("o arquivo de estado {} está corrompido ou é de outro formato ({})",
                                           path.string(), e.what()));
    }
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       const std::string& text) {
    auto directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor file{::mkstemp(temp.data())};  // mode 0600
    if (file.fd < 0)
        return std::unexpected(strf("não consegui criar {}: {}", temp, system_error_text(errno)));
    auto fail = [&](const char* what) {
        // Saved first because unlink() may overwrite errno.
        int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(strf("não consegui {} {}: {}", what, temp, system_error_text(err)));
    };
    for (std::size_t written = 0; written < text.size();) {
        // write() may take only part of the text, so the loop goes on from `written`; an EINTR
        // from a signal is retried.
        ssize_t n = ::write(file.fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("escrever");
        }
        written += static_cast<std::size_t>(n);
    }
    // Must precede the rename, or a crash could leave the final name pointing at data that never
    // reached the disk.
    if (::fsync(file.fd) != 0) return fail("gravar em disco");
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("renomear");
    // The rename itself lives in the directory; flushing it makes the new name durable.
    FileDescriptor dir{::open(directory.c_str(), O_RDONLY | O_DIRECTORY)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    return {};
}

// thread_ is the last member declared, so the flags and mutexes exist before work() starts using
// them.
StateSaver::StateSaver(std::filesystem::path path, std::function<std::string()> snapshot)
    : path_(std::move(path)), snapshot_(std::move(snapshot)), thread_([this] { work(); }) {}

StateSaver::~StateSaver() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    (void)flush();
}

void StateSaver::changed() {
    {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    wake_.notify_all();
}

std::expected<void, std::string> StateSaver::flush() {
    {
        std::lock_guard lock(mutex_);
        if (!dirty_ && !last_write_failed_) return {};
        dirty_ = false;
    }
    return save_now();
}

std::expected<void, std::string> StateSaver::save_now() {
    // The snapshot is taken under this lock, so an older state cannot land on disk after a newer
    // one.
    std::lock_guard write_lock(write_mutex_);
    auto result = write_file_atomically(path_, snapshot_());
    std::lock_guard lock(mutex_);
    // A failed write is tried again with the next change, and at shutdown in any case.
    last_write_failed_ = !result;
    return result;
}

void StateSaver::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return dirty_ || stopping_; });
        if (stopping_) return;
        // Runs from the first change, not the latest: changes at 0, 50 and 150 ms end in one write
        // at about 200 ms. Stopping cuts it short and leaves dirty_ set for the destructor's
        // flush().
        wake_.wait_for(lock, kCoalesceDelay, [this] { return stopping_; });
        if (stopping_) return;
        // Cleared before the snapshot, so a change made during the write sets it again and gets
        // another pass.
        dirty_ = false;
        lock.unlock();
        if (auto saved = save_now(); !saved)
            std::fprintf(stderr, "velunor-devservice: aviso: %s\n", saved.error().c_str());
        lock.lock();
    }
}

}  // namespace velunor::devservice
