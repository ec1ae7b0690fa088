// What a question is about, reduced to the pieces the answer templates fill in: a readable topic,
// content words, identifiers for code, the programming language the question points at, and a
// seed so that the same question always reads the same and different ones read differently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::devservice {

enum class Intent { greeting, code, compare, howto, ideas, summary, explain };

struct Subject {
    std::string topic;       // the question, inert for Markdown, without the trailing "?"
    std::string topic_code;  // the topic shortened for code comments
    std::vector<std::string> words;  // at least three: content words, then neutral nouns
    std::size_t content_words = 0;   // how many of `words` come from the question
    std::string ident;        // snake_case
    std::string ident_camel;  // UpperCamelCase
    std::string language;     // fence language of the example: "python", "sql", ...
    std::string left, right;  // the two sides of a comparison
    Intent intent = Intent::explain;
    bool long_answer = false;
    std::uint64_t seed = 0;

    const std::string& word(std::size_t i) const { return words[i % words.size()]; }
    // One of `n` variants, different for each `slot`, stable for the question.
    std::size_t pick(std::size_t slot, std::size_t n) const;
};

inline constexpr std::string_view kLongKeyword = "#longa";

Subject make_subject(std::string_view question, bool has_attachments);

}  // namespace velunor::devservice
