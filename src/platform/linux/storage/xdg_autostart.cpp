#include "platform/linux/storage/xdg_autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace velunor::platform::linux_desktop {

namespace {

std::string error_text(GError* error) { return error ? error->message : "erro desconhecido"; }

// Whether the program an Exec line starts is there: an absolute path must exist, a bare name
// must be found on PATH. A line that cannot be read is left to the session to judge.
bool exec_program_exists(const char* exec) {
    std::string line;
    for (const char* c = exec; *c; ++c) {  // %% is a literal %, the only field code we write
        line += *c;
        if (*c == '%' && c[1] == '%') ++c;
    }
    gint argc = 0;
    g_auto(GStrv) argv = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return true;
    if (g_path_is_absolute(argv[0])) {
        return g_file_test(argv[0], G_FILE_TEST_IS_REGULAR) && g_file_test(argv[0], G_FILE_TEST_IS_EXECUTABLE);
    }
    g_autofree gchar* found = g_find_program_in_path(argv[0]);
    return found != nullptr;
}

// Reads the entry the way a session does: present, not switched off with Hidden=true or
// X-GNOME-Autostart-enabled=false, and starting a program that exists. An entry that an older
// install left pointing at a removed executable starts nothing, so it counts as off and the next
// switch on writes it anew for this executable.
bool entry_active(const std::filesystem::path& path) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return true;
    const auto flag = [&](const char* key, bool fallback) {
        g_autoptr(GError) error = nullptr;
        const gboolean value = g_key_file_get_boolean(file, "Desktop Entry", key, &error);
        return error ? fallback : value != FALSE;
    };
    if (flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true)) return false;
    g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    return !exec || exec_program_exists(exec);
}

// A line value may not span lines.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string executable_from_proc_link(std::string link) {
    constexpr std::string_view deleted = " (deleted)";
    if (link.ends_with(deleted)) link.resize(link.size() - deleted.size());
    return link;
}

std::filesystem::path autostart_entry_path(const std::string& identifier) {
    return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (identifier + ".desktop");
}

std::string quote_exec_argument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The key file format reads backslashes as escapes too: each one is written twice.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

XdgAutostart::XdgAutostart(std::filesystem::path entry, std::string executable, std::string name,
                           std::string comment)
    : entry_(std::move(entry)), executable_(std::move(executable)), name_(std::move(name)),
      comment_(std::move(comment)) {}

std::string XdgAutostart::entry_text() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + one_line(name_) + "\n"
           "Comment=" + one_line(comment_) + "\n"
           "Exec=" + one_line(quote_exec_argument(executable_)) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::expected<bool, std::string> XdgAutostart::is_enabled() {
    std::error_code error;
    const bool exists = std::filesystem::exists(entry_, error);
    if (error) return std::unexpected(error.message());
    return exists && entry_active(entry_);
}

std::optional<std::string> XdgAutostart::enable() {
    if (g_mkdir_with_parents(entry_.parent_path().c_str(), 0700) != 0) {
        return std::generic_category().message(errno);
    }
    const std::string text = entry_text();
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(entry_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        return error_text(error);
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
    if (g_remove(entry_.c_str()) != 0 && errno != ENOENT) return std::generic_category().message(errno);
    return std::nullopt;
}

}  // namespace velunor::platform::linux_desktop
