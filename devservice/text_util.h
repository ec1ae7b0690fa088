// Small text helpers for Brazilian Portuguese UTF-8 text: case folding of accented letters,
// accent stripping for identifiers, keyword picking and the pt-BR number forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::devservice {

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t utf8_sequence_length(unsigned char lead);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text);
// Replaces every ill-formed sequence with U+FFFD.
std::string sanitize_utf8(std::string_view text);
std::size_t utf8_length(std::string_view text);
// At most `max_chars` code points; "…" marks a cut, made at a word boundary when one is near.
std::string truncate_words(std::string_view text, std::size_t max_chars);

std::string to_lower(std::string_view text);         // ASCII and Latin-1 accented capitals
std::string strip_accents(std::string_view text);    // "ação" → "acao"
std::string capitalize_first(std::string_view text);
std::string collapse_spaces(std::string_view text);  // trims and folds runs of white space
std::string trim(std::string_view text);

// The text with Markdown's structural characters removed, safe inside a heading, a table cell or
// a code string literal.
std::string inert_text(std::string_view text);
// Distinct content words of the question (four letters or more, no stop words), in the order
// they appear, lower case.
std::vector<std::string> keywords(std::string_view question, std::size_t max_count);
// The text with Markdown's special characters escaped by a backslash, so that it shows as typed.
std::string escape_markdown(std::string_view text);
// An ASCII snake_case identifier made of the words ("relatório anual" → "relatorio_anual").
std::string identifier_from(const std::vector<std::string>& words, std::string_view fallback);

// 1234.5 → "1.234,5"; `decimals` digits after the comma.
std::string pt_number(double value, int decimals);
// 12650 → "12,4 KB"
std::string pt_size(std::int64_t bytes);

// FNV-1a, for stable choices derived from a text.
std::uint64_t stable_hash(std::string_view text);

}  // namespace velunor::devservice
