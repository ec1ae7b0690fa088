// What a save cut short by a crash leaves behind is cleared at the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/storage/app_dirs.h"

namespace velunor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

TEST(InterruptedSaves, OnlyTheTemporaryFilesOfSavesAreRemoved) {
    const fs::path dir = fs::temp_directory_path() / ("velunor-saves-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(ensure_private_dir(dir));
    ASSERT_TRUE(write_private_file(dir / "session.json", "{}"));
    const std::vector<std::string> stale = {"session.json.Ab12Cd", "settings.json.zzzzzz", ".window-state.json.000000"};
    const std::vector<std::string> kept = {"session.json", "notes.txt.Ab12Cd", "session.json.Ab12C",
                                           "session.json.Ab12Cd7", "session.json.Ab-2Cd", "json.Ab12Cd"};
    for (const auto& name : stale) std::ofstream(dir / name) << "{\"base\":";
    for (const auto& name : kept) {
        if (name != "session.json") std::ofstream(dir / name) << "x";
    }
    fs::create_directory(dir / "webview.json.Ab12Cd");  // not a file: left alone

    remove_interrupted_saves(dir);

    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "webview.json.Ab12Cd"));
    remove_interrupted_saves(dir / "missing");  // no directory yet: nothing to do
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
