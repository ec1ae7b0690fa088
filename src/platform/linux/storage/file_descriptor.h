// The owner of a POSIX file descriptor: closed once, when the owner goes. A negative descriptor
// (a failed open) is never closed.
#pragma once

#include <unistd.h>

namespace velunor::platform::linux_desktop {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace velunor::platform::linux_desktop
