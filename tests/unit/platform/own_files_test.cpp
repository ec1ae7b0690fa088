// The program's own JSON files are read with the limits the service's answers have: a file too
// large or too deep reads as absent, and the store it opens can be changed and saved again. Only
// a regular file is read: anything else in its place reads as absent, without waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/linux/storage/json_file.h"
#include "platform/linux/storage/json_file_store.h"
#include "platform/linux/windows/window_state.h"

namespace velunor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class OwnFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velunor-own-files-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

    fs::path dir_;
};

struct Case {
    const char* what;
    std::string text;
    bool read;
};

TEST_F(OwnFiles, AFilePastTheDepthOrSizeLimitReadsAsAbsent) {
    const std::string hotkey = R"({"hotkey":"ctrl+k",)";
    const std::vector<Case> cases = {
        {"500,000 levels under an unrelated key", hotkey + R"("x":)" + nested(500000) + "}", false},
        {"one level past the limit", hotkey + R"("x":)" + nested(128) + "}", false},
        {"at the limit", hotkey + R"("x":)" + nested(127) + "}", true},
        {"brackets inside a string do not count", hotkey + R"("x":")" + std::string(200000, '[') + "\"}", true},
        {"past the size cap", hotkey + R"("x":")" + std::string(kMaxOwnJsonFileBytes, 'a') + "\"}", false},
        {"not JSON", "{\"hotkey\":", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("settings.json", c.text);
        JsonFileStores stores(dir_);
        auto settings = stores.open("settings.json");
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->get("hotkey").has_value(), c.read);
        // The next change saves what was read (or nothing) without recursing through the file.
        settings->set("hotkey", "alt+j");
        EXPECT_TRUE(settings->save());
        EXPECT_EQ(read_json_file(dir_ / "settings.json")["hotkey"], "alt+j");
    }
}

TEST_F(OwnFiles, AWindowStateFileTooDeepRestoresNothing) {
    write(".window-state.json", R"({"main":{"x":10,"y":20,"width":800,"height":600},"pad":)" + nested(100000) + "}");
    EXPECT_TRUE(read_window_state(dir_ / ".window-state.json").empty());
    write(".window-state.json", R"({"main":{"x":10,"y":20,"width":800,"height":600}})");
    EXPECT_EQ(read_window_state(dir_ / ".window-state.json").at("main").width, 800);
}

TEST_F(OwnFiles, AMissingFileReadsAsAbsent) { EXPECT_TRUE(read_json_file(dir_ / "nothing.json").is_discarded()); }

TEST_F(OwnFiles, WhatIsNotARegularFileReadsAsAbsentAtOnce) {
    using namespace std::chrono_literals;
    const fs::path file = dir_ / ".window-state.json";
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a directory", [&] { fs::create_directory(file); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(file);
        make();
        auto read = std::async(std::launch::async, [&] { return read_json_file(file); });
        if (read.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the read is still waiting after five seconds";
            // A writer opening the FIFO's other end releases the reader, so the suite goes on.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        EXPECT_TRUE(read.get().is_discarded());
    }
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
