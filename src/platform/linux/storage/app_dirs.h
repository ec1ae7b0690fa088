// Per-user directories of the program, resolved from the XDG base directories.
#pragma once

#include <filesystem>
#include <string>

namespace velunor::platform::linux_desktop {

// $XDG_DATA_HOME/<identifier>, by default ~/.local/share/<identifier>. Not created here.
std::filesystem::path app_data_dir(const std::string& identifier);

// The user's documents folder (XDG_DOCUMENTS_DIR), the home folder when none is set or it was
// never made: where the user's own files are proposed to go.
std::filesystem::path documents_dir();

// Creates the directory (and its parents) owner-only. False when it cannot be made.
bool ensure_private_dir(const std::filesystem::path& dir);

// Writes the file atomically (temporary file in the same directory, then rename) with mode
// 0600 in a 0700 directory, so a crash never leaves a half-written file.
bool write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that saves interrupted by a crash or a power cut left in `dir`
// ("session.json.Ab12Cd" beside "session.json"). Only the running instance may call it: a
// save of its own is never under way at that moment.
void remove_interrupted_saves(const std::filesystem::path& dir);

}  // namespace velunor::platform::linux_desktop
