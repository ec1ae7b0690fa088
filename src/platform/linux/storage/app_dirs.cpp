#include "platform/linux/storage/app_dirs.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velunor::platform::linux_desktop {

std::filesystem::path app_data_dir(const std::string& identifier) {
    return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

bool ensure_private_dir(const std::filesystem::path& dir) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return false;
    // A directory left by an older version may be wider open than it should.
    return chmod(dir.c_str(), 0700) == 0;
}

namespace {

// The rename is only durable once the directory entry itself reaches the disk: without this a
// crash right after a save can bring back the old file, or none.
bool sync_directory(const std::filesystem::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

bool write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    if (!ensure_private_dir(path.parent_path())) return false;
    std::string temp = path.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // created 0600
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t written = 0; ok && written < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    return sync_directory(path.parent_path());
}

namespace {

// "<name>.json.XXXXXX" with the six characters mkstemp puts in place of the X's.
bool is_save_temporary(std::string_view name) {
    constexpr std::size_t kSuffix = 7;  // "." and six characters
    if (name.size() <= kSuffix || name[name.size() - kSuffix] != '.') return false;
    const std::string_view stem = name.substr(0, name.size() - kSuffix);
    const std::string_view suffix = name.substr(name.size() - kSuffix + 1);
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return stem.ends_with(".json") && std::ranges::all_of(suffix, alnum);
}

}  // namespace

void remove_interrupted_saves(const std::filesystem::path& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file(error) && is_save_temporary(entry.path().filename().string())) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

}  // namespace velunor::platform::linux_desktop
