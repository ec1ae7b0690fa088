// Cuts an answer into the pieces a streamed answer delivers, roughly as a tokenizer would: a word
// with the single blank before it, long words in parts of up to five characters, punctuation in
// runs of up to three, runs of blanks and each line break on their own. Pieces never split a UTF-8 character, and joined
// together they give back the text exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velunor::devservice {

std::vector<std::string> split_tokens(std::string_view text);

}  // namespace velunor::devservice
