/*
 * Splits text in a single left-to-right pass, choosing each cut by the class of the next
 * character. Every round of the main loop consumes at least one character and adds at least one
 * piece, so it ends and loses nothing.
 */
#include "devservice/token_split.h"

#include <cctype>

#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

// Both limits count characters, not bytes, and leave out the blank in front: "configuração"
// becomes "confi", "guraç", "ão".
constexpr std::size_t kWordPiece = 5;
constexpr std::size_t kPunctuationRun = 3;

enum class Kind { blank, newline, word, punctuation };

Kind kind_of(unsigned char c) {
    if (c == ' ' || c == '\t') return Kind::blank;
    if (c == '\n' || c == '\r') return Kind::newline;
    if (std::isalnum(c) || c >= 0x80) return Kind::word;
    return Kind::punctuation;
}

}  // namespace

std::vector<std::string> split_tokens(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    auto take_char = [&](std::string& piece) {
        // The clamp matters when the text ends inside a multi-byte character, since the lead byte
        // then promises more bytes than remain.
        std::size_t n = std::min(utf8_sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
        piece.append(text.substr(i, n));
        i += n;
    };
    while (i < text.size()) {
        std::string piece;
        while (i < text.size() && kind_of(static_cast<unsigned char>(text[i])) == Kind::blank) take_char(piece);
        // Indentation is a piece of its own; a single blank travels with the word after it.
        if (piece.size() > 1) {
            pieces.push_back(std::move(piece));
            continue;
        }
        if (i < text.size()) {
            Kind kind = kind_of(static_cast<unsigned char>(text[i]));
            if (kind == Kind::newline) {
                // A single blank before a line break becomes its own piece; clear() gives the
                // moved-from string a known empty state before reuse.
                if (!piece.empty()) pieces.push_back(std::move(piece)), piece.clear();
                take_char(piece);
            } else {
                std::size_t limit = kind == Kind::word ? kWordPiece : kPunctuationRun;
                for (std::size_t n = 0;
                     n < limit && i < text.size() && kind_of(static_cast<unsigned char>(text[i])) == kind; ++n)
                    take_char(piece);
            }
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace velunor::devservice
