#include "platform/linux/storage/atomic_file.h"

#include <glib.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velunor::platform::linux_desktop {

namespace {

// The rename is only durable once the directory entry itself reaches the disk: without this a
// crash right after a save can bring back the old file, or none.
int sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int write_all(int fd, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    std::string temp = path.string() + ".XXXXXX";
    // The mode goes through the umask, as open()'s does.
    const int fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, access == FileAccess::owner_only ? 0600 : 0666);
    if (fd < 0) return std::unexpected(errno);
    int error = 0;
    // A umask that takes the owner's own bits away must not leave the program's file unreadable.
    if (access == FileAccess::owner_only && ::fchmod(fd, 0600) != 0) error = errno;
    if (!error) error = write_all(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    // Some file systems (network and user-space ones) cannot sync a folder and say so with EINVAL;
    // the file itself is on their disk by then.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int synced = sync_directory(folder); synced && synced != EINVAL) return std::unexpected(synced);
    return {};
}

}  // namespace velunor::platform::linux_desktop
