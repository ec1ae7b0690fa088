#include "platform/linux/app_dirs.h"

#include <glib.h>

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

}  // namespace velunor::platform::linux_desktop
