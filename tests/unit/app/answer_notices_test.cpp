// The notice of an ended answer: its text, one id per conversation, its switch, and where its
// default action leads.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "app/answer_notices.h"
#include "app/hotkey.h"
#include "fake_desktop.h"
#include "platform/linux/storage/json_file_store.h"

namespace velunor::app {
namespace {

using Json = nlohmann::json;
using testing_support::FakeDesktop;

TEST(AnswerNotice, NamesTheConversationAsTheListDoesAndNothingElse) {
    struct Case {
        std::optional<Json> record;
        bool failed;
        const char* title;
        const char* body;
    };
    // The message text is there to be left out: the exact comparison of title and body would fail
    // if any of it reached the notice.
    const Json with_text = {{"id", 7}, {"title", "Receita de pão"}, {"messages", {{{"content", "a pergunta"}}}}};
    // A null, empty or numeric title and a missing record all fall back to "Sem título". Failure
    // changes the notice's title but not its body.
    for (const Case& c : {
             Case{with_text, false, "Resposta pronta", "Receita de pão"},
             Case{with_text, true, "A resposta falhou", "Receita de pão"},
             Case{Json{{"title", nullptr}}, false, "Resposta pronta", "Sem título"},
             Case{Json{{"title", ""}}, false, "Resposta pronta", "Sem título"},
             Case{Json{{"title", 12}}, false, "Resposta pronta", "Sem título"},
             Case{std::nullopt, true, "A resposta falhou", "Sem título"},
         }) {
        const platform::Notice notice = answer_notice(7, c.record, c.failed);
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.body, c.body);
        // The number comes from the argument, since most of these records carry no id.
        EXPECT_EQ(notice.conversation, 7);
    }
    // The id depends on the conversation alone: record and outcome differ here and the id stays
    // the same, while conversation 8 gets another.
    EXPECT_EQ(answer_notice(7, std::nullopt, false).id, answer_notice(7, with_text, true).id);
    EXPECT_NE(answer_notice(7, std::nullopt, false).id, answer_notice(8, std::nullopt, false).id);
}

TEST(AnswerNotice, IsOnUntilTheSettingsFileSaysFalse) {
    const auto dir = std::filesystem::temp_directory_path() / ("notices-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        platform::linux_desktop::JsonFileStores stores(dir);
        // Nothing has been stored yet, so this is the default.
        EXPECT_TRUE(answer_notices_on(stores));
        auto settings = stores.open(kSettingsFile);
        // Only the JSON boolean false switches notices off. Json("false") is a string, and like 0
        // and null it leaves them on.
        for (const Json& kept : {Json("false"), Json(0), Json(nullptr), Json(true)}) {
            settings->set(kAnswerNoticesKey, kept);
            EXPECT_TRUE(answer_notices_on(stores)) << kept;
        }
        settings->set(kAnswerNoticesKey, false);
        EXPECT_FALSE(answer_notices_on(stores));
    }
    std::filesystem::remove_all(dir);
}

TEST(AnswerNotice, OpensOnlyAConversationIdInTheMainWindow) {
    FakeDesktop desktop;
    open_noticed_conversation(desktop, 42);
    ASSERT_EQ(desktop.emitted.size(), 1u);
    // The extra parentheses keep the macro from splitting its argument at the commas, which braces
    // alone don't prevent.
    EXPECT_EQ(desktop.emitted[0], (Json{{"target", "main"}, {"event", "open-conversation"}, {"payload", {{"id", 42}}}}));
    EXPECT_NE(std::ranges::find(desktop.calls, "show main"), desktop.calls.end());

    FakeDesktop untouched;
    // Ids of zero or below neither emit an event nor raise a window. The explicit types give the
    // braced list a single element type.
    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-5}, INT64_MIN}) open_noticed_conversation(untouched, bad);
    EXPECT_TRUE(untouched.emitted.empty());
    EXPECT_TRUE(untouched.calls.empty());
}

}  // namespace
}  // namespace velunor::app
