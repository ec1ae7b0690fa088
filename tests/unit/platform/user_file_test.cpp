// Writing a file the user chose: whole or not at all, with the user's usual permissions, and no
// temporary file left behind whichever step fails. The program's own files stay owner-only
// through the same write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/linux/storage/app_dirs.h"
#include "platform/local_file.h"

namespace velunor::platform {
namespace {

namespace fs = std::filesystem;

// Files are written into a real scratch folder named after the process id, then read back from
// disk. SetUp removes anything left under that name and fixes the umask, so the permission bits
// don't depend on who runs the tests; TearDown undoes both. Since names() lists the whole folder,
// a forgotten temporary file shows up there as an extra name.
class UserFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velunor-user-file-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The umask belongs to the whole process, and the call returns the one it replaces, which
        // TearDown needs. With 022 a file requested as 0666 comes out as 0644.
        old_mask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_mask_);
        fs::remove_all(dir_);
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // st_mode also carries the file type, which the mask drops. If stat fails, the zeroed info
        // gives 0, which matches no expected mode.
        return info.st_mode & 0777;
    }

    fs::path dir_;
    mode_t old_mask_ = 0;
};

TEST_F(UserFile, ReplacesTheFileWholeWithTheUmasksPermissions) {
    const fs::path file = dir_ / "conversa.md";
    const std::string text = "# Título\n\n```c\nint main(void) { return 0; }\n```\n" + std::string(300000, 'x');
    ASSERT_TRUE(write_user_file(file.string(), text));
    EXPECT_EQ(read(file), text);
    EXPECT_EQ(mode(file), 0644u);

    // The second text is far shorter than the first, so a tail of x's would remain if the old file
    // were overwritten without being cut.
    ASSERT_TRUE(write_user_file(file.string(), "curto"));
    EXPECT_EQ(read(file), "curto");
    EXPECT_EQ(names(), std::set<std::string>{"conversa.md"});
}

TEST_F(UserFile, AFailureSaysWhyAndLeavesNothingBehind) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir_ / "arquivo") << "antes";
    fs::create_directory(dir_ / "pasta");
    // The reasons are the system's own English error texts, compared word for word.
    const struct {
        const char* what;
        fs::path path;
        const char* reason;
    } cases[] = {
        {"a file where the folder should be", dir_ / "arquivo" / "conversa.md", "Not a directory"},
        {"a folder nobody may write, root included", "/sys/velunor-conversa.md", "Permission denied"},
        // The temporary file is written and synced before the rename fails on it.
        {"a folder where the file should be", dir_ / "pasta", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto written = write_user_file(c.path.string(), "texto");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.reason);
        // The rows share one folder, so it is checked after each of them, not once at the end.
        EXPECT_EQ(names(), (std::set<std::string>{"arquivo", "pasta"}));
        EXPECT_EQ(read(dir_ / "arquivo"), "antes");
        EXPECT_TRUE(fs::is_empty(dir_ / "pasta"));
    }
    EXPECT_FALSE(fs::exists("/sys/velunor-conversa.md"));
}

TEST_F(UserFile, TheProgramsOwnFilesStayOwnerOnlyWhateverTheUmask) {
    ::umask(0);
    // Nothing has created "own", so the write must make the folder too. With a umask of 0 no bits
    // are taken away, so 0600 and 0700 can come only from the write itself; a umask of 077 would
    // turn even 0666 into 0600 and hide the difference.
    ASSERT_TRUE(linux_desktop::write_private_file(dir_ / "own" / "settings.json", "{}"));
    EXPECT_EQ(mode(dir_ / "own" / "settings.json"), 0600u);
    EXPECT_EQ(mode(dir_ / "own"), 0700u);
}

}  // namespace
}  // namespace velunor::platform
