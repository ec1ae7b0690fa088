/*
 * Checks the Markdown that write_answer produces and the pieces that split_tokens cuts from a
 * text, both by direct calls with no service running. One helper holds the formatting demands, and
 * the tests of ordinary and long answers share it. The last test joins the two halves by feeding a
 * long written answer to the splitter. No test depends on another, so they can run in any order.
 */
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "devservice/answer_writer.h"
#include "devservice/text_util.h"
#include "devservice/token_split.h"

namespace velunor::devservice {
namespace {

// The Markdown a reader expects to see rendered: each pattern must occur in every answer.
void expect_rich_markdown(const std::string& text) {
    // Only the heading may stand at the very start of the text; list, table and fence patterns
    // need a line break before them. The first cell of the table separator must have exactly three
    // dashes, with an optional colon on either side.
    struct Element {
        const char* name;
        std::regex pattern;
    } elements[] = {
        {"heading", std::regex(R"((^|\n)#{1,3} \S)")},
        {"list", std::regex(R"(\n(- |\d+\. )\S)")},
        {"table", std::regex(R"(\n\|[^\n]+\|\n\|(-{3}|-{3}:|:?-{3}:?)\|)")},
        {"fenced code with a language", std::regex(R"(\n```[a-z]+\n[\s\S]+?\n```\n)")},
        {"inline code", std::regex(R"([^`]`[^`\n]+`[^`])")},
        {"link", std::regex(R"(\[[^\]]+\]\(https://[^)\s]+\))")},
    };
    // EXPECT keeps the loop going, so one run names every element that is absent.
    for (const auto& e : elements) EXPECT_TRUE(std::regex_search(text, e.pattern)) << "no " << e.name;
}

TEST(AnswerWriter, EveryKindOfQuestionGetsRichPortugueseMarkdown) {
    const char* questions[] = {
        "Oi",
        "O que é inflação?",
        "Como faço para configurar o SSH no Linux?",
        "Escreva uma função em Rust que conte palavras",
        "Qual a diferença entre PostgreSQL e SQLite para um app pequeno?",
        "Me dê ideias de nomes para uma padaria artesanal",
        "Uma consulta SQL com as vendas por mês",
        "\"aspas\", `crases`, | barras | e *asteriscos* na pergunta",
    };
    // Collects the contents across all questions; insert reports false in second when an identical
    // text is already there.
    std::set<std::string> seen;
    for (const char* q : questions) {
        SCOPED_TRACE(q);
        Answer a = write_answer({q, "aurora/atlas-2", std::nullopt, 0, {}});
        expect_rich_markdown(a.content);
        EXPECT_FALSE(a.reasoning.empty());
        EXPECT_TRUE(is_valid_utf8(a.content));
        EXPECT_TRUE(seen.insert(a.content).second) << "two questions read the same";
        // Backticks and pipes of the question must not open stray code spans or table cells.
        EXPECT_EQ(std::count(a.content.begin(), a.content.end(), '`') % 2, 0);
    }
    // The same request must give the same text twice, so nothing random or time-dependent may
    // enter the content.
    EXPECT_EQ(write_answer({"O que é inflação?", "aurora/atlas-2", std::nullopt, 0, {}}).content,
              write_answer({"O que é inflação?", "aurora/atlas-2", std::nullopt, 0, {}}).content);
}

TEST(AnswerWriter, TheLongKeywordGivesAboutTwentyThousandCharacters) {
    Answer a = write_answer({"Planejamento de um projeto de dados #longa", "boreal/nimbo-pro", std::nullopt, 0, {}});
    // Lengths here are in characters, not bytes: "ção" counts 3 although it takes 5 bytes in
    // UTF-8.
    std::size_t length = utf8_length(a.content);
    EXPECT_GE(length, 19'000u);
    EXPECT_LE(length, 23'000u);
    expect_rich_markdown(a.content);
    // The keyword steers the length and must not show up in the text. The same question without it
    // stays under 5,000, which ties the extra length to the keyword.
    EXPECT_EQ(a.content.find("#longa"), std::string::npos);
    EXPECT_LT(utf8_length(write_answer({"Planejamento de um projeto de dados", "boreal/nimbo-pro", std::nullopt, 0, {}})
                              .content),
              5'000u);
}

TEST(AnswerWriter, AttachmentsAreDescribed) {
    AnswerRequest r{"Resuma", "cerrado/ipe-70b", std::nullopt, 0, {}};
    r.attachments.push_back({"contrato_final.pdf", "pdf", 250'000, "", true});
    r.attachments.push_back({"notas.md", "text", 20, "# Reunião\nitem um\n", false});
    Answer a = write_answer(r);
    // The underscore in the file name must come out escaped, or Markdown could read it as
    // emphasis.
    EXPECT_NE(a.content.find("contrato\\_final.pdf"), std::string::npos);
    // The request names only cerrado/ipe-70b, so this second model name has to be added by the
    // writer.
    EXPECT_NE(a.content.find("boreal/nimbo-flash"), std::string::npos);
    // The sample text has two lines, each ended by a line break; the last break must not count as
    // a third line.
    EXPECT_NE(a.content.find("2 linha(s)"), std::string::npos);
}

TEST(TokenSplit, PiecesAreShortWholeCharactersThatJoinBackToTheText) {
    for (std::string text : {std::string("Ação rápida: não há \"exceções\" — só café ☕ e código.\n\n| a | b |\n```cpp\nx\n```"),
                             write_answer({"#longa Explique tudo", "aurora/atlas-2", std::nullopt, 0, {}}).content}) {
        auto pieces = split_tokens(text);
        std::string joined;
        for (const auto& p : pieces) {
            ASSERT_FALSE(p.empty());
            // Valid UTF-8 in each piece shows that no cut falls inside a character, such as the
            // three bytes of ☕.
            ASSERT_TRUE(is_valid_utf8(p)) << p;
            EXPECT_LE(utf8_length(p), 12u) << p;
            joined += p;
        }
        EXPECT_EQ(joined, text);
        // The average piece must be under 8 bytes: a text of 800 bytes needs at least 101 pieces.
        // Without this bound, a splitter that returned few pieces for a short text could still
        // pass.
        EXPECT_GT(pieces.size(), text.size() / 8);
    }
}

}  // namespace
}  // namespace velunor::devservice
