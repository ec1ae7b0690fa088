// Reading a local file for an upload. Blocking: run it on a worker thread.
#pragma once

#include <expected>
#include <string>

namespace velunor::platform {

// The whole content of the regular file at `path`, or a description of why it could not be
// read. Anything that is not a regular file (a directory, a FIFO, a device, a socket) is
// refused before a byte is read: reading a FIFO or /dev/zero would hold the thread forever or
// fill the memory.
std::expected<std::string, std::string> read_regular_file(const std::string& path);

}  // namespace velunor::platform
