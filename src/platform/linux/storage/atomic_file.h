// Replacing a file's content whole: a reader (or a crash) sees the old file or the new one,
// never a part of either.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace velunor::platform::linux_desktop {

enum class FileAccess {
    owner_only,  // 0600, whatever the umask: the program's own files
    umask,       // 0666 less the umask, as any program makes a file for the user
};

// Writes `bytes` to a temporary file beside `path` ("<name>.XXXXXX"), syncs it, renames it over
// `path` and syncs the folder. On failure the temporary file is gone, `path` is as it was, and
// the errno of the step that failed comes back. The folder must exist.
std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access);

}  // namespace velunor::platform::linux_desktop
