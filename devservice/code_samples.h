// The example code of an answer: a fenced block in the subject's language whose names and
// strings come from the question, and a documentation link for that language.
#pragma once

#include <string>
#include <string_view>

#include "devservice/subject.h"

namespace velunor::devservice {

// The whole fenced block, "```language\n...\n```\n". `variant` chooses among the samples.
std::string code_block(const Subject& subject, std::string_view language, std::size_t variant = 0);
// A Markdown link to the language's reference documentation.
std::string language_link(std::string_view language);
// Replaces {topic}, {ident}, {Ident}, {kw0}, {kw1}, {kw2} and {model}; other braces stay.
std::string fill(std::string_view text, const Subject& subject, std::string_view model = {});

}  // namespace velunor::devservice
