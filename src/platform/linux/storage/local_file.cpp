#include "platform/local_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/storage/atomic_file.h"
#include "platform/linux/storage/file_descriptor.h"

namespace velunor::platform {

namespace {

using linux_desktop::FileDescriptor;

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::string& path) {
    // open() would stop at a NUL byte and read another file than the one named.
    if (path.find('\0') != std::string::npos) return std::unexpected(system_text(EINVAL));
    // Non-blocking so that opening a FIFO with no writer returns at once; it is then refused.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(system_text(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("não é um arquivo comum"));

    // Read straight into the result, sized for the file plus one byte to notice growth.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == content.size()) content.resize(content.size() * 2);
        const ssize_t n = ::read(file.get(), content.data() + size, content.size() - size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        size += static_cast<std::size_t>(n);
    }
    content.resize(size);
    return content;
}

std::expected<void, std::string> write_user_file(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos) return std::unexpected(system_text(EINVAL));
    auto written = linux_desktop::replace_file(path, bytes, linux_desktop::FileAccess::umask);
    if (!written) return std::unexpected(system_text(written.error()));
    return {};
}

}  // namespace velunor::platform
