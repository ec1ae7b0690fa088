// Start at login as an XDG autostart entry: written, read back and removed, with an Exec line
// that survives any path.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/xdg_autostart.h"

namespace velunor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

class AutostartEntry : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velunor-autostart-" + std::to_string(getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(AutostartEntry, IsWrittenReadBackAndRemoved) {
    XdgAutostart autostart(dir_ / "autostart" / "com.velunor.desktop.desktop", "/opt/velunor/velunor-desktop",
                           "Velunor", "assistente");
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_EQ(autostart.enable(), std::nullopt);
    EXPECT_EQ(autostart.is_enabled(), true);
    std::ifstream in(dir_ / "autostart" / "com.velunor.desktop.desktop");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/velunor/velunor-desktop\"\n"), std::string::npos) << text.str();
    EXPECT_EQ(autostart.disable(), std::nullopt);
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_EQ(autostart.disable(), std::nullopt);  // already off
}

TEST_F(AutostartEntry, AnEntrySwitchedOffByTheSessionCountsAsOff) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "e.desktop") << "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n";
    XdgAutostart autostart(dir_ / "e.desktop", "x", "n", "c");
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST(ExecQuoting, ReadsBackAsTheSameSingleArgument) {
    for (const char* path : {"/usr/bin/velunor", "/home/ana/My Apps/velunor", "/tmp/a\"b$c`d\\e",
                             "/tmp/100%/velunor"}) {
        SCOPED_TRACE(path);
        // The key file layer first, then the Exec quoting, the way a session reads the line.
        const std::string line = "[Desktop Entry]\nExec=" + quote_exec_argument(path) + "\n";
        g_autoptr(GKeyFile) file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(file, line.c_str(), line.size(), G_KEY_FILE_NONE, nullptr));
        g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string unescaped_percent;
        for (const char* c = exec; *c; ++c) {
            unescaped_percent += *c;
            if (*c == '%' && c[1] == '%') ++c;
        }
        gint argc = 0;
        g_auto(GStrv) argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(unescaped_percent.c_str(), &argc, &argv, nullptr)) << exec;
        ASSERT_EQ(argc, 1);
        EXPECT_STREQ(argv[0], path);
    }
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
