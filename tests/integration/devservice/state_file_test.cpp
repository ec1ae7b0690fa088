/*
 * Checks what the service writes to its state file by starting it on a temporary directory that
 * belongs to one test. The fixture's configs all point at the same path, so a service started
 * after another has ended reads what the first one left. Data travels from API calls into the
 * file, then to a second service or straight to the assertions. The last test writes the file
 * itself and expects creation to fail.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

namespace fs = std::filesystem;

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("devservice-state-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a crashed run may have left this directory behind;
        // the listing test needs it to start empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Config config() const {
        Config c = test_config();
        c.state_file = dir_ / "estado.json";
        return c;
    }
    std::string file_text() const {
        std::ifstream in(dir_ / "estado.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(StateFile, ARestartKeepsConversationsKeysRulesAndSessions) {
    std::string cookie, key;
    std::int64_t conversation = 0;
    {
        // The enclosing block ends this service before the next one opens the same file; only the
        // cookie, key and id outlive it.
        RunningService svc(config());
        Api api = Api::signed_in(svc.port());
        cookie = api.cookie();
        conversation = api.new_conversation("boreal/nimbo-pro");
        ASSERT_EQ(api.post("/app/conversations/" + std::to_string(conversation) + "/messages", {{"content", "Olá"}}).status,
                  200);
        key = api.post("/me/api_keys", {{"label", "persistente"}}).json_body()["key"];
        ASSERT_EQ(api.put("/me/policy", {{"enabled", true}, {"mode", "allowlist"}, {"allowed_providers", {"boreal"}},
                                         {"monthly_spend_cap_usd", 33}})
                      .status,
                  200);
    }
    RunningService again(config());
    // Built from the saved cookie without signing in again, so the reads below depend on the
    // stored session.
    Api api(again.port(), cookie);
    json detail = api.get("/app/conversations/" + std::to_string(conversation)).json_body();
    ASSERT_EQ(detail["messages"].size(), 2u) << "the session or the conversation did not survive";
    EXPECT_EQ(detail["title"], "Olá");
    EXPECT_EQ(api.get("/me/policy").json_body()["policy"]["monthly_spend_cap_usd"], 33);
    // This client sends no cookie, which leaves the bearer key as the only credential.
    httplib::Client client("127.0.0.1", again.port());
    auto res = client.Get("/v1/models", httplib::Headers{{"Authorization", "Bearer " + key}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << "the API key did not survive";
    // New records continue the old numbering.
    EXPECT_GT(api.new_conversation("boreal/nimbo-flash"), conversation);
}

TEST_F(StateFile, IsPrivateHoldsNoUsableSecretsAndLeavesNoTemporaryFiles) {
    std::string cookie, key;
    {
        RunningService svc(config());
        Api api = Api::signed_in(svc.port());
        cookie = api.cookie();
        key = api.post("/me/api_keys", {{"label", nullptr}}).json_body()["key"];
        ASSERT_TRUE(svc.service().save());
    }
    struct stat st{};
    ASSERT_EQ(::stat((dir_ / "estado.json").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    std::string text = file_text();
    EXPECT_EQ(text.find(key), std::string::npos) << "the whole API key is stored in the clear";
    // Only the text after the first '=' is searched for; without an '=', npos + 1 wraps to 0 and
    // the whole cookie is used.
    EXPECT_EQ(text.find(cookie.substr(cookie.find('=') + 1)), std::string::npos) << "the session token is stored";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"estado.json"});
}

TEST_F(StateFile, AnUnreadableFileStopsTheStartAndIsLeftAsItWas) {
    {
        std::ofstream out(dir_ / "estado.json");
        // The array and the object stay open, so this cannot parse as JSON.
        out << "{\"version\": 1, \"conversations\": [";
    }
    std::string before = file_text();
    auto created = DevService::create(config());
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().find("estado.json"), std::string::npos) << created.error();
    EXPECT_EQ(file_text(), before);
}

}  // namespace
}  // namespace velunor::devservice::testing
