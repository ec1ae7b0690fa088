// restore_session and save_session over the real file store and the real Secret Service
// keyring. The same binary runs three times (see CMakeLists.txt): with an unlocked keyring,
// with a locked one and with none at all; each suite runs only in its own environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/storage/json_file_store.h"
#include "platform/linux/storage/secret_credential_store.h"
#include "service/api_state.h"
#include "service/session.h"

namespace velunor::service {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::linux_desktop::JsonFileStores;
using platform::linux_desktop::SecretCredentialStore;

// The address each new ApiState starts with, and so the one expected back when the file holds no
// usable base.
constexpr const char* kDefault = "https://api.velunor.com.br";

std::string keyring_mode() {
    const char* mode = std::getenv("VELUNOR_KEYRING");
    return mode ? mode : "absent";
}

// Plays both sides of a restart. save and restore each build their own stores over the same dir_
// and identifier_, so a value that comes back from restore must have passed through the file or
// the keyring, not through memory.
class SessionFixture : public testing::Test {
protected:
    // The counter lives as long as the process, so the tests do not share a directory or a keyring
    // item. The directory is only named here, not created: write_file or the first save makes it,
    // and a first start is tested without one.
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::path(std::getenv("HOME")) / ("app-" + std::to_string(++counter));
        // Each test gets its own keyring item too.
        identifier_ = "com.velunor.test" + std::to_string(counter);
    }

    void write_file(const std::string& text) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / kSessionFile) << text;
    }

    // A missing file reads as empty text, and that, like broken JSON, gives a discarded value
    // instead of an exception.
    Json read_file() {
        std::ifstream in(dir_ / kSessionFile);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str(), nullptr, false);
    }

    // A fresh process's view: new stores, new state.
    static std::unique_ptr<ApiState> fresh_state() {
        return std::make_unique<ApiState>(kDefault, nullptr);
    }

    std::unique_ptr<ApiState> restore() {
        auto state = fresh_state();
        JsonFileStores stores(dir_);
        SecretCredentialStore credentials(identifier_);
        restore_session(*state, {stores, credentials});
        return state;
    }

    void save(const ApiState& state) {
        JsonFileStores stores(dir_);
        SecretCredentialStore credentials(identifier_);
        save_session(state, {stores, credentials});
    }

    // The outer layer says whether the keyring could be read, the inner one whether it held an
    // item. A successful read that finds nothing is a value holding nullopt.
    std::expected<std::optional<std::string>, std::string> keyring_entry() {
        return SecretCredentialStore(identifier_).read();
    }

    fs::path dir_;
    std::string identifier_;
};

class SessionWithKeyring : public SessionFixture {
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so the shared set-up
        // happens only where the test does.
        if (keyring_mode() != "unlocked") GTEST_SKIP() << "needs an unlocked keyring";
        SessionFixture::SetUp();
    }
};

// Locked and absent keyrings share this suite, so its expectations have to hold for both.
class SessionWithoutKeyring : public SessionFixture {
    void SetUp() override {
        if (keyring_mode() == "unlocked") GTEST_SKIP() << "needs a missing or locked keyring";
        SessionFixture::SetUp();
    }
};

TEST_F(SessionWithKeyring, FirstStartHasTheDefaultAddressAndNoSession) {
    auto state = restore();
    EXPECT_EQ(state->base(), kDefault);
    EXPECT_FALSE(state->cookie());
}

TEST_F(SessionWithKeyring, SavedAddressAndCookieComeBackAfterARestart) {
    auto state = fresh_state();
    state->set_base("http://127.0.0.1:8765");
    state->set_cookie("velunor_session=abc");
    save(*state);

    auto again = restore();
    EXPECT_EQ(again->base(), "http://127.0.0.1:8765");
    EXPECT_EQ(again->cookie(), "velunor_session=abc");
    // The cookie lives in the keyring only, never in the file.
    const Json file = read_file();
    EXPECT_EQ(file, Json({{"base", "http://127.0.0.1:8765"}}));
    EXPECT_EQ(*keyring_entry(), "velunor_session=abc");
}

// Restoring only takes the cookie into the state; it is the save afterwards that puts it in the
// keyring and writes the file without it.
TEST_F(SessionWithKeyring, ACookieLeftInTheFileMovesToTheKeyringAtTheNextSave) {
    write_file(R"({"base": "http://old/", "cookie": "s=from-file"})");
    auto state = restore();
    EXPECT_EQ(state->base(), "http://old/");  // used exactly as stored, trailing slash included
    EXPECT_EQ(state->cookie(), "s=from-file");

    save(*state);
    EXPECT_FALSE(read_file().contains("cookie"));
    EXPECT_EQ(*keyring_entry(), "s=from-file");
}

TEST_F(SessionWithKeyring, TheKeyringWinsOverACookieInTheFile) {
    auto signed_in = fresh_state();
    signed_in->set_cookie("s=keyring");
    save(*signed_in);
    // This replaces the file the save has just written, so the keyring and the file now hold
    // different cookies.
    write_file(R"({"base": "http://x", "cookie": "s=file"})");
    EXPECT_EQ(restore()->cookie(), "s=keyring");
}

// Wrong types, nulls, an array, cut-off text and an empty file all count as nothing stored,
// without an error. The save then writes the file anew from the state, so a leftover such as
// "cookie": 7 is gone.
TEST_F(SessionWithKeyring, ValuesOfOtherTypesAreIgnoredAndTheNextSaveDropsThem) {
    for (const char* text : {R"({"base": 5, "cookie": 7})", R"({"base": null, "cookie": null})",
                             R"(["not", "an", "object"])", "{broken", ""}) {
        SCOPED_TRACE(text);
        write_file(text);
        auto state = restore();
        EXPECT_EQ(state->base(), kDefault);
        EXPECT_FALSE(state->cookie());
        save(*state);
        EXPECT_EQ(read_file(), Json({{"base", kDefault}}));
    }
}

// The first save creates the entry that the second must delete. Comparing with nullopt shows that
// the keyring was read and held no item.
TEST_F(SessionWithKeyring, SigningOutRemovesTheEntry) {
    auto state = fresh_state();
    state->set_cookie("s=1");
    save(*state);
    state->set_cookie(std::nullopt);
    save(*state);
    EXPECT_EQ(*keyring_entry(), std::nullopt);
    EXPECT_FALSE(restore()->cookie());
}

TEST_F(SessionWithKeyring, TheFileIsOwnerOnlyInAnOwnerOnlyDirectory) {
    auto state = fresh_state();
    save(*state);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / kSessionFile).c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions. The test never
    // creates the directory itself, so its 0700 below comes from the save as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nothing but the file is left behind by the atomic write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A read may fail or find nothing, depending on whether the keyring is missing or locked; value_or
// makes both an empty optional. The second read shows that the refused write left no item behind.
TEST_F(SessionWithoutKeyring, NothingIsReadAndWritesFailWithoutWaitingForAPrompt) {
    EXPECT_FALSE(keyring_entry().value_or(std::nullopt));
    EXPECT_FALSE(SecretCredentialStore(identifier_).write("s=1"));
    EXPECT_FALSE(keyring_entry().value_or(std::nullopt));
}

TEST_F(SessionWithoutKeyring, ACookieInTheFileIsStillTakenButNeverWrittenBack) {
    write_file(R"({"base": "http://x", "cookie": "s=file"})");
    auto state = restore();
    EXPECT_EQ(state->cookie(), "s=file");
    // The cookie now lives in memory only: it must not go back into the file in the clear.
    save(*state);
    EXPECT_EQ(read_file(), Json({{"base", "http://x"}}));
    // With no keyring to hold it, the cookie does not outlive the process: the rewritten file has
    // only the base, so the next start is signed out.
    EXPECT_FALSE(restore()->cookie());
}

TEST_F(SessionWithoutKeyring, WithNothingStoredTheProgramStartsSignedOut) {
    auto state = restore();
    EXPECT_EQ(state->base(), kDefault);
    EXPECT_FALSE(state->cookie());
}

}  // namespace
}  // namespace velunor::service
