/*
 * Resolves the program's per-user directories and keeps its own files private. write_private_file
 * first secures the folder through ensure_private_dir, then hands the bytes to replace_file, whose
 * temporary files are what remove_interrupted_saves looks for after an interrupted run.
 */
#include "platform/linux/storage/app_dirs.h"

#include <glib.h>

#include <algorithm>
#include <sys/stat.h>

#include "platform/linux/storage/atomic_file.h"

namespace velunor::platform::linux_desktop {

std::filesystem::path app_data_dir(const std::string& identifier) {
    return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

std::filesystem::path documents_dir() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
    return g_get_home_dir();
}

bool ensure_private_dir(const std::filesystem::path& dir) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return false;
    // A directory left by an older version may be wider open than it should.
    return chmod(dir.c_str(), 0700) == 0;
}

bool write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // The order matters: replace_file puts its temporary file in this folder, which must exist by
    // then.
    return ensure_private_dir(path.parent_path()) && replace_file(path, bytes, FileAccess::owner_only).has_value();
}

namespace {

// "<name>.json.XXXXXX" with the six characters mkstemp puts in place of the X's.
bool is_save_temporary(std::string_view name) {
    // In "session.json.Ab12Cd", 19 characters long, the dot is at index 12, the stem is
    // "session.json" and the suffix "Ab12Cd". "session.json" itself has no dot at index 5 and is
    // kept.
    constexpr std::size_t kSuffix = 7;  // "." and six characters
    if (name.size() <= kSuffix || name[name.size() - kSuffix] != '.') return false;
    const std::string_view stem = name.substr(0, name.size() - kSuffix);
    const std::string_view suffix = name.substr(name.size() - kSuffix + 1);
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return stem.ends_with(".json") && std::ranges::all_of(suffix, alnum);
}

}  // namespace

void remove_interrupted_saves(const std::filesystem::path& dir) {
    std::error_code error;
    // A folder that is missing or can't be opened gives an empty iteration, so a first start
    // passes through quietly.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file(error) && is_save_temporary(entry.path().filename().string())) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

}  // namespace velunor::platform::linux_desktop
