// The user's own files: reading one for an upload, writing one the user chose in a save dialog.
// Blocking: run them on a worker thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velunor::platform {

// The whole content of the regular file at `path`, or a description of why it could not be
// read. Anything that is not a regular file (a directory, a FIFO, a device, a socket) is
// refused before a byte is read: reading a FIFO or /dev/zero would hold the thread forever or
// fill the memory.
std::expected<std::string, std::string> read_regular_file(const std::string& path);

// Puts `bytes` at `path` whole or not at all: through a temporary file in the same folder, synced
// and renamed over whatever was there, which a failure leaves as it was, with no temporary file
// behind. A new file gets the permissions the user's umask gives (0644 under the usual 022),
// not the program's own files' 0600. On failure, the system's description of why.
std::expected<void, std::string> write_user_file(const std::string& path, std::string_view bytes);

}  // namespace velunor::platform
