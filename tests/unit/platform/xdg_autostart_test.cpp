// Start at login as an XDG autostart entry: written, read back and removed, with an Exec line
// that survives any path.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/storage/xdg_autostart.h"

namespace velunor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

// XdgAutostart is tried on real entry files in a scratch folder, recreated for each test, whose
// "My Apps" subfolder puts a space in the path. A test places an executable with program(), points
// XdgAutostart at an entry path and that executable, and compares what is_enabled() says with the
// file on disk. The remaining tests need no folder: one turns the text of the /proc link into a
// path, the other sends a quoted Exec value back through GLib's parsers.
class AutostartEntry : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velunor-autostart-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "My Apps");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An executable file at `path`, as an install would leave it.
    fs::path program(const fs::path& path) {
        std::ofstream(path) << "#!/bin/sh\n";
        // A file made by ofstream has no execute bit; these permissions, 0744, give the owner one
        // so that the file can pass for a program.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return path;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir_;
};

TEST_F(AutostartEntry, IsWrittenReadBackAndRemoved) {
    const fs::path executable = program(dir_ / "My Apps" / "velunor-desktop");
    // The autostart folder does not exist yet, so is_enabled() has to cope with its absence and
    // enable() has to create it.
    const fs::path entry = dir_ / "autostart" / "com.velunor.desktop.desktop";
    XdgAutostart autostart(entry, executable, "Velunor", "assistente");
    EXPECT_EQ(autostart.is_enabled(), false);
    // enable() and disable() return nullopt on success.
    EXPECT_EQ(autostart.enable(), std::nullopt);
    EXPECT_EQ(autostart.is_enabled(), true);
    // The closing quote and line end are part of the search, so nothing may follow the path on the
    // Exec line.
    EXPECT_NE(read(entry).find("Exec=\"" + executable.string() + "\"\n"), std::string::npos) << read(entry);
    EXPECT_EQ(autostart.disable(), std::nullopt);
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_EQ(autostart.disable(), std::nullopt);  // already off
}

TEST_F(AutostartEntry, CountsAsOnOnlyWhenTheSessionWouldStartSomething) {
    const fs::path here = program(dir_ / "My Apps" / "velunor-desktop");
    // An entry counts as on if its program can be found, even when that isn't this executable: sh
    // is looked up on PATH. The two switched-off rows use the same Exec=sh, so only the added key
    // makes the difference. A folder normally has execute bits as well, so those bits alone don't
    // make a program.
    const struct {
        const char* name;
        std::string lines;
        bool enabled;
    } cases[] = {
        {"this executable", "Exec=" + quote_exec_argument(here) + "\n", true},
        {"a program on PATH", "Exec=sh\n", true},
        {"switched off with Hidden", "Exec=sh\nHidden=true\n", false},
        {"switched off by GNOME's key", "Exec=sh\nX-GNOME-Autostart-enabled=false\n", false},
        {"a removed build folder", "Exec=\"/nonexistent/build/src/app/velunor-desktop\"\n", false},
        {"a name on no PATH", "Exec=velunor-desktop-not-installed\n", false},
        {"a folder, not a program", "Exec=\"" + dir_.string() + "/My Apps\"\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the stream empties the previous row's entry, and its destruction at the end of
        // the statement closes the file before is_enabled() reads it.
        std::ofstream(dir_ / "e.desktop") << "[Desktop Entry]\nType=Application\n" << c.lines;
        XdgAutostart autostart(dir_ / "e.desktop", here, "n", "c");
        EXPECT_EQ(autostart.is_enabled(), c.enabled);
    }
}

TEST_F(AutostartEntry, SwitchingOnRewritesAnEntryLeftByAnOlderLocation) {
    const fs::path entry = dir_ / "autostart" / "com.velunor.desktop.desktop";
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=\"/home/ana/velunor/build/src/app/velunor-desktop\"\n";
    const fs::path installed = program(dir_ / "velunor-desktop");
    XdgAutostart autostart(entry, installed, "Velunor", "assistente");
    // The entry is there but the program it names is not, so it reads as off. enable() must
    // therefore replace an existing file, not take its presence as enough.
    ASSERT_EQ(autostart.is_enabled(), false);
    EXPECT_EQ(autostart.enable(), std::nullopt);
    EXPECT_EQ(autostart.is_enabled(), true);
    // The temporary folder's own path must not contain "/build/", since the new Exec line includes
    // that path.
    EXPECT_EQ(read(entry).find("/build/"), std::string::npos) << read(entry);
    EXPECT_NE(read(entry).find("Exec=\"" + installed.string() + "\"\n"), std::string::npos) << read(entry);
}

TEST(ExecutablePath, IsTheFileNamedByProcSelfExeEvenAfterAnUpgradeReplacedIt) {
    EXPECT_EQ(executable_from_proc_link("/usr/bin/velunor-desktop"), "/usr/bin/velunor-desktop");
    // Linux adds " (deleted)" to the link's target once the running file has been unlinked. It is
    // removed only at the very end: in the next check the same text is part of a folder's name and
    // stays.
    EXPECT_EQ(executable_from_proc_link("/usr/bin/velunor-desktop (deleted)"), "/usr/bin/velunor-desktop");
    EXPECT_EQ(executable_from_proc_link("/opt/a (deleted) b/velunor-desktop"), "/opt/a (deleted) b/velunor-desktop");
}

TEST(ExecQuoting, ReadsBackAsTheSameSingleArgument) {
    // The paths cover a space, the four characters that stay special inside double quotes in a
    // shell, and the percent sign, which opens a field code in an Exec line.
    for (const char* path : {"/usr/bin/velunor", "/home/ana/My Apps/velunor", "/tmp/a\"b$c`d\\e",
                             "/tmp/100%/velunor"}) {
        SCOPED_TRACE(path);
        // The key file layer first, then the Exec quoting, the way a session reads the line.
        const std::string line = "[Desktop Entry]\nExec=" + quote_exec_argument(path) + "\n";
        g_autoptr(GKeyFile) file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(file, line.c_str(), line.size(), G_KEY_FILE_NONE, nullptr));
        g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string unescaped_percent;
        // Doubled percent signs are undone by hand, because the shell parser below knows nothing
        // of field codes: "100%%" copies one sign and skips its twin, giving "100%". Looking at
        // c[1] is within bounds, as at worst it is the terminating zero.
        for (const char* c = exec; *c; ++c) {
            unescaped_percent += *c;
            if (*c == '%' && c[1] == '%') ++c;
        }
        gint argc = 0;
        g_auto(GStrv) argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(unescaped_percent.c_str(), &argc, &argv, nullptr)) << exec;
        // Unquoted, the space in "My Apps" would make two arguments.
        ASSERT_EQ(argc, 1);
        EXPECT_STREQ(argv[0], path);
    }
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
