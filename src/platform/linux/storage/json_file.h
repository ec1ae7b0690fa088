// Reading the program's own JSON files ("settings.json", "session.json", ".window-state.json").
// Anyone who can write to the data directory can put anything there, so the files are held to
// the limits the service's answers are held to: a file larger than kMaxOwnJsonFileBytes or
// nested deeper than kMaxJsonDepth reads as absent, as an unparsable one does. Saving such a
// document again would recurse once per level and overflow the stack.
#pragma once

#include <cstddef>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace velunor::platform::linux_desktop {

// The largest file read; the program's own files are a few hundred bytes.
inline constexpr std::size_t kMaxOwnJsonFileBytes = 1024 * 1024;

// The document in the file, or a discarded value (`is_discarded()`) when the file is missing,
// unreadable, not a regular file (a FIFO, a directory, a device), past a limit or not JSON.
// Never waits for a writer.
nlohmann::json read_json_file(const std::filesystem::path& path);

}  // namespace velunor::platform::linux_desktop
