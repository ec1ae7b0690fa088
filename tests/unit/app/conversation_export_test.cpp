// Saving a conversation through its command: the name the dialog proposes, the file written where
// the user chose, a cancel that is no failure, the system's reason when the folder takes no
// file; and printing's proposed file and answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/conversation_export.h"
#include "command_surface.h"

namespace velunor::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::CommandSurface;

TEST(FileNameFor, IsOneFileNameOfTheTitle) {
    // "ç" takes two bytes in UTF-8. With 3 bytes for ".md", 252 of the 255 remain for the title:
    // the 251 letters and half of "ç". The whole character is dropped, which gives a name of 254
    // bytes.
    const std::string long_title = std::string(251, 'a') + "ção";  // the cut falls inside "ç"
    // Slashes and zero bytes vanish, while line breaks and tabs become spaces. Dots stay:
    // "../../.config" keeps its five but can no longer lead out of a folder. A title with nothing
    // left, such as "  /  ", gets the default name.
    const struct {
        std::string title, name;
    } cases[] = {
        {"Receita de pão", "Receita de pão.md"},
        {"../../.config/autostart/x", ".....configautostartx.md"},
        {std::string("a\0b/c", 5), "abc.md"},
        {"linha\num\tdois", "linha um dois.md"},
        {"  /  ", "Sem título.md"},
        {"", "Sem título.md"},
        {long_title, std::string(251, 'a') + ".md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string name = file_name_for(c.title, ".md");
        EXPECT_EQ(name, c.name);
        // Linux file systems commonly limit a name to 255 bytes, not characters, and size() counts
        // bytes.
        EXPECT_LE(name.size(), 255u);
    }
}

class Export : public CommandSurface {
protected:
    // The fixture clears the scratch path but does not create it, and these tests write straight
    // into it.
    void SetUp() override { fs::create_directories(scratch_.path); }
    std::pair<bool, Json> save(const std::string& text) {
        return call("main", "export_conversation", {{"title", "Pão/queijo"}, {"text", text}});
    }
    // Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives
    // an empty string.
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
};

TEST_F(Export, WritesTheTextWhereTheUserChoseAndACancelWritesNothing) {
    const fs::path chosen = scratch_.path / "conversa.md";
    desktop_.save_path = chosen.string();
    // Quotes, a backslash, a tab and a dollar sign must all arrive unchanged.
    const std::string text = "# Pão/queijo\n\n```sh\necho \"$HOME\"\t\\\n```\n";
    EXPECT_EQ(save(text), std::make_pair(true, Json(chosen.string())));
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"save main Pãoqueijo.md"});
    EXPECT_EQ(read(chosen), text);

    // No path stands for a cancelled dialog. It answers null as a success, and the earlier file
    // must keep its first text.
    desktop_.save_path.reset();
    EXPECT_EQ(save("outro"), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(read(chosen), text);
}

TEST_F(Export, AFolderThatTakesNoFileGivesTheSystemsReason) {
    // A regular file takes the place of the folder, so opening a path below it fails with the
    // system's "Not a directory".
    std::ofstream(scratch_.path / "arquivo") << "x";
    desktop_.save_path = (scratch_.path / "arquivo" / "conversa.md").string();
    EXPECT_EQ(save("texto"), std::make_pair(false, Json("Não consegui salvar o arquivo: Not a directory")));
}

TEST_F(CommandSurface, PrintingProposesAPdfOfTheTitleAndAnswersOnceItHasEndedOrWithItsFailure) {
    EXPECT_EQ(call("main", "print_conversation", {{"title", "Pão/queijo"}}), std::make_pair(true, Json(nullptr)));
    desktop_.print_failure = "impressora desligada";
    EXPECT_EQ(call("main", "print_conversation", {{"title", ""}}),
              std::make_pair(false, Json("Não consegui imprimir a conversa: impressora desligada")));
    // The record was not cleared between the calls, so it lists both proposals in order, the
    // second with the default name for an empty title.
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"print main Pãoqueijo.pdf", "print main Sem título.pdf"}));
}

}  // namespace
}  // namespace velunor::app
