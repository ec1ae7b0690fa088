// Drafts through their commands, on a real data folder: per account, per conversation, removed
// when emptied, and bounded so that the file stays readable.
#include <gtest/gtest.h>

#include <fstream>

#include "app/drafts.h"
#include "command_surface.h"

namespace velunor::app {
namespace {

using Json = nlohmann::json;
using testing_support::CommandSurface;

class Drafts : public CommandSurface {
protected:
    std::pair<bool, Json> set(const std::string& account, const std::string& conversation, const std::string& text) {
        return call("main", "set_draft", {{"account", account}, {"conversation", conversation}, {"text", text}});
    }
    Json drafts_of(const std::string& account) { return call("main", "get_drafts", {{"account", account}}).second; }
};

TEST_F(Drafts, BelongToTheirAccountAndConversationAndGoWhenEmptied) {
    EXPECT_EQ(drafts_of("ana@exemplo.com"), Json::object());
    EXPECT_TRUE(set("ana@exemplo.com", "12", "meio escrito").first);
    EXPECT_TRUE(set("Ana@Exemplo.com", "new", "a próxima").first);
    EXPECT_TRUE(set("bia@exemplo.com", "12", "da Bia").first);

    EXPECT_EQ(drafts_of("ana@exemplo.com"), (Json{{"12", "meio escrito"}, {"new", "a próxima"}}));
    EXPECT_EQ(drafts_of("bia@exemplo.com"), (Json{{"12", "da Bia"}}));

    EXPECT_TRUE(set("ana@exemplo.com", "12", "").first);
    EXPECT_EQ(drafts_of("ana@exemplo.com"), (Json{{"new", "a próxima"}}));

    // Written to the one file, as the other JSON files are.
    std::ifstream file(scratch_.path / kDraftsFile);
    const Json written = Json::parse(file);
    EXPECT_EQ(written["accounts"]["bia@exemplo.com"], (Json{{"12", "da Bia"}}));
}

TEST_F(Drafts, RefuseWhatWouldBreakTheFileOrNameNoConversation) {
    const std::string big(kMaxDraftBytes + 1, 'a');
    for (const auto& [conversation, text] : std::vector<std::pair<std::string, std::string>>{
             {"../x", "t"}, {"", "t"}, {"012", "t"}, {"-1", "t"}, {"12345678901234567890", "t"}, {"7", big}}) {
        EXPECT_FALSE(set("ana@exemplo.com", conversation, text).first) << conversation;
    }
    EXPECT_FALSE(set("", "7", "t").first);
    // Many drafts together stop short of the file's cap; what was kept stays.
    const std::string large(kMaxDraftBytes, 'b');
    int kept = 0;
    for (int i = 1; i <= 20; ++i) kept += set("ana@exemplo.com", std::to_string(i), large).first ? 1 : 0;
    EXPECT_EQ(kept, static_cast<int>(kMaxDraftsFileBytes / kMaxDraftBytes) - 1);
    EXPECT_EQ(drafts_of("ana@exemplo.com").size(), static_cast<std::size_t>(kept));
    EXPECT_EQ(drafts_of("ana@exemplo.com").count("../x"), 0u);
}

}  // namespace
}  // namespace velunor::app
