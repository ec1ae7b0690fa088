#include "platform/linux/storage/json_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json_limits.h"
#include "platform/linux/storage/file_descriptor.h"

namespace velunor::platform::linux_desktop {

nlohmann::json read_json_file(const std::filesystem::path& path) {
    const nlohmann::json absent(nlohmann::json::value_t::discarded);
    // Non-blocking, so that a FIFO without a writer opens at once instead of holding the start;
    // it is refused below with everything else that is not a regular file.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return absent;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return absent;

    // Read one byte past the cap, never the whole of a file that could be any size.
    std::string text(kMaxOwnJsonFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + size, text.size() - size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return absent;
        }
        size += static_cast<std::size_t>(n);
    }
    text.resize(size);
    if (text.size() > kMaxOwnJsonFileBytes || !json_nested_within(text)) return absent;
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace velunor::platform::linux_desktop
