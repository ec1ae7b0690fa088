/*
 * Cleans, folds, cuts and formats UTF-8 text byte by byte, without a Unicode library. Case and
 * accent handling covers ASCII and the two-byte characters led by C3 (U+00C0–U+00FF); other
 * characters pass through unchanged. The folding is layered: strip_accents lowers its input
 * through to_lower before mapping letters, keywords compares the folded words with the stop list,
 * and identifier_from folds once more to reach plain ASCII. No function depends on an earlier
 * call.
 */
#include "devservice/text_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// Bytes of a multi-byte character are 0x80 or above, so "ação" stays one word; non-ASCII
// punctuation counts as word bytes too.
bool is_word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// Second bytes of "C3 xx" (U+00C0–U+00FF) folded to a base letter; 0 keeps the character.
char base_letter(unsigned char second) {
    // U+00E0 .. U+00FF in lower case: àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ (÷ has no base letter)
    static constexpr std::string_view kMap{"aaaaaaaceeeeiiiidnooooo\0ouuuuyty", 32};
    // "ç" is C3 A7 in UTF-8, so the index is 0xA7 - 0xA0 = 7, which holds 'c'. The table's length
    // is spelled out because of the NUL at index 23, the place of "÷", where a plain literal would
    // end.
    if (second >= 0xa0 && second <= 0xbf) {
        char c = kMap[second - 0xa0];
        return c;
    }
    return 0;
}

// Entries must be lower case and unaccented, because the lookup uses the folded word: "você" is
// found as "voce", and an entry written with its accent would not match.
const std::set<std::string, std::less<>>& stopwords() {
    static const std::set<std::string, std::less<>> words{
        "para", "como", "qual", "quais", "quando", "onde", "porque", "pois", "sobre", "entre", "esse",
        "essa", "isso", "este", "esta", "isto", "aquele", "aquela", "mais", "menos", "muito", "muita",
        "muitos", "muitas", "pode", "posso", "podemos", "podem", "voce", "voces", "minha", "minhas", "meus",
        "seus", "suas", "tenho", "temos", "fazer", "faco", "seria", "estar", "esta", "estou", "pelo",
        "pela", "pelos", "pelas", "numa", "umas", "alem", "cada", "algum", "alguma", "alguns", "algumas",
        "todas", "todos", "tudo", "ainda", "tambem", "depois", "antes", "agora", "aqui", "favor",
        "obrigado", "obrigada", "explique", "explica", "explicar", "gostaria", "queria", "quero",
        "preciso", "precisa", "saber", "diga", "mostre", "mostrar", "exemplo", "exemplos", "coisa",
        "coisas", "dessa", "desse", "disso", "nessa", "nesse", "nisso", "deste", "desta", "dele", "dela",
        "eles", "elas", "deve", "devo", "devemos", "existe", "existem", "fica", "ficar", "funciona",
        "the", "what", "how", "and", "with", "this", "that", "from", "have", "your", "about", "longa",
        "melhor", "melhores", "ajuda", "ajude", "consegue", "sera", "serao", "fazendo", "feito", "usar",
        "uso", "configurar", "instalar", "criar", "ideia", "ideias", "nomes", "dica", "dicas", "sugestao",
        "sugestoes", "lista", "diferenca", "comparar", "compare", "versus", "significa", "quanto", "quantos", "quantas", "qualquer", "outra", "outro", "outros", "outras",
    };
    return words;
}

}  // namespace

// Looks at the lead byte alone, so the length can reach past the end of a cut text and callers
// must clamp it. A stray byte counts as 1, which keeps a loop that steps by this length moving
// forward.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xe0) == 0xc0) return 2;
    if ((lead & 0xf0) == 0xe0) return 3;
    if ((lead & 0xf8) == 0xf0) return 4;
    return 1;
}

namespace {

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed.
std::size_t valid_sequence_at(std::string_view text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // C0 and C1 could start only overlong two-byte forms, and leads above F4 would go beyond
    // U+10FFFF, so they are refused before any decoding.
    if (c >= 0xc2 && c <= 0xdf) { n = 2; cp = c & 0x1f; }
    else if ((c & 0xf0) == 0xe0) { n = 3; cp = c & 0x0f; }
    else if (c >= 0xf0 && c <= 0xf4) { n = 4; cp = c & 0x07; }
    else return 0;
    // Must come before the loop below, which reads n - 1 further bytes; a sequence cut off by the
    // end of the text is ill-formed.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3f);
    }
    // The lead byte alone cannot reveal these cases. E0 80 80 decodes to 0, which is below 0x800
    // and so overlong; ED A0 80 decodes to 0xD800, a surrogate.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto n = valid_sequence_at(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto n = valid_sequence_at(text, i);
        if (n == 0) {
            // Only one byte is skipped, so that a valid character right after the bad byte is
            // still found. A text ending in E2 80 therefore gets two replacement characters.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx), which equals the number of code
    // points when the text is well-formed.
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::string truncate_words(std::string_view text, std::size_t max_chars) {
    if (utf8_length(text) <= max_chars) return std::string(text);
    std::size_t bytes = 0;
    // Steps over whole characters, so the cut never splits one in well-formed text. With a
    // truncated last sequence `bytes` may pass the end, and substr clamps it.
    for (std::size_t chars = 0; bytes < text.size() && chars < max_chars; ++chars)
        bytes += utf8_sequence_length(static_cast<unsigned char>(text[bytes]));
    std::string_view cut = text.substr(0, bytes);
    // The last blank is used only when it keeps more than two thirds of the cut. For 30 bytes it
    // must lie beyond offset 20; otherwise the last word is cut in the middle, which loses less
    // text.
    if (auto space = cut.rfind(' '); space != std::string_view::npos && space > bytes * 2 / 3)
        cut = cut.substr(0, space);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',' || cut.back() == '.' || cut.back() == ':'))
        cut.remove_suffix(1);
    return std::string(cut) + "…";
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            out[i] = static_cast<char>(std::tolower(c));
        } else if (c == 0xc3 && i + 1 < out.size()) {
            auto d = static_cast<unsigned char>(out[i + 1]);
            // The capitals lie 0x20 below their small letters: "Ç" (C3 87) becomes "ç" (C3 A7).
            // 0x97 is "×", which has no case, and 0x9F is "ß", already lower case.
            if (d >= 0x80 && d <= 0x9e && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return out;
}

std::string strip_accents(std::string_view text) {
    // Lowering first means base_letter needs only the small letters; it also makes the result
    // lower case throughout.
    std::string lower = to_lower(text);
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        auto c = static_cast<unsigned char>(lower[i]);
        if (c == 0xc3 && i + 1 < lower.size()) {
            // A zero means no base letter, as for "×", "÷" and "ß"; the two bytes are then copied
            // unchanged, one per round.
            if (char b = base_letter(static_cast<unsigned char>(lower[i + 1]))) {
                out.push_back(b);
                ++i;
                continue;
            }
        }
        out.push_back(lower[i]);
    }
    return out;
}

std::string capitalize_first(std::string_view text) {
    std::string out(text);
    if (out.empty()) return out;
    auto c = static_cast<unsigned char>(out[0]);
    if (c < 0x80) {
        out[0] = static_cast<char>(std::toupper(c));
    } else if (c == 0xc3 && out.size() > 1) {
        auto d = static_cast<unsigned char>(out[1]);
        // The reverse of the shift in to_lower. "÷" (0xB7) is left out, and so is "ÿ" (0xBF),
        // whose capital U+0178 lies outside this block.
        if (d >= 0xa0 && d <= 0xbe && d != 0xb7) out[1] = static_cast<char>(d - 0x20);
    }
    return out;
}

std::string trim(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string collapse_spaces(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // The blank is written only when another character follows, so trailing white space
            // disappears; leading white space never becomes pending because `out` is still empty.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    return out;
}

std::string inert_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '`': case '|': case '*': case '_': case '#': case '<': case '>': case '[': case ']':
            case '\\': case '"': case '\'': case '{': case '}': case '$': case '~':
                // A blank takes the character's place so that neighbours do not merge: "a|b"
                // becomes "a b". The final collapse_spaces folds the extra blanks.
                out.push_back(' ');
                break;
            default:
                out.push_back(c);
        }
    }
    return collapse_spaces(out);
}

std::string escape_markdown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A backslash cannot neutralise a line break, so it becomes a blank and the result stays
        // on one line.
        if (c == '\n' || c == '\r') {
            out.push_back(' ');
            continue;
        }
        if (std::string_view("\\`*_[]<>|#~").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> keywords(std::string_view question, std::size_t max_count) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        // The folded form serves for comparison only, while the accented spelling is what gets
        // returned. "relatório" followed by "relatorio" therefore yields one entry, spelled as it
        // first appeared.
        std::string lower = to_lower(word);
        std::string folded = strip_accents(lower);
        bool numeric = std::all_of(folded.begin(), folded.end(), [](unsigned char c) { return std::isdigit(c); });
        // Short words are noise, except acronyms such as SSH or API, which keep their capitals.
        bool acronym = word.size() >= 2 && word.size() <= 5 &&
                       std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isupper(c); });
        if ((utf8_length(lower) >= 4 || acronym) && !numeric && !stopwords().contains(folded) &&
            seen.insert(folded).second)
            out.push_back(acronym ? word : lower);
        word.clear();
    };
    // Runs one step past the end so that a word touching the end of the question is flushed as
    // well. '+' counts as part of a word.
    for (std::size_t i = 0; i <= question.size(); ++i) {
        if (i < question.size() && (is_word_byte(static_cast<unsigned char>(question[i])) || question[i] == '+')) {
            word.push_back(question[i]);
        } else {
            // "#longa" and other tags are directives, not topics.
            if (!word.empty() && i > word.size() && question[i - word.size() - 1] == '#') word.clear();
            flush();
        }
        if (out.size() >= max_count) break;
    }
    // Keep only whole UTF-8 words: a stray byte would break the JSON of the answer.
    std::erase_if(out, [](const std::string& w) { return !is_valid_utf8(w); });
    return out;
}

std::string identifier_from(const std::vector<std::string>& words, std::string_view fallback) {
    std::string out;
    for (const auto& w : words) {
        std::string ascii;
        for (unsigned char c : strip_accents(w))
            if (std::isalnum(c)) ascii.push_back(static_cast<char>(c));
        if (ascii.empty()) continue;
        if (!out.empty()) out.push_back('_');
        out += ascii;
        // The limit is tested after a whole word is added, so words are not cut and the result can
        // exceed 24 characters: three words of ten letters give 10, 21, then 32.
        if (out.size() > 24) break;
    }
    // Covers words that leave no ASCII letters or digits, an empty list, and a leading digit,
    // which an identifier cannot have. The fallback is returned as given.
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) return std::string(fallback);
    return out;
}

std::string pt_number(double value, int decimals) {
    char buffer[64];
    // Formats the magnitude only, so a minus sign cannot disturb the digit grouping; the sign is
    // decided after it.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::abs(value));
    std::string plain = buffer;
    auto dot = plain.find('.');
    std::string integer = plain.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : plain.substr(dot + 1);
    std::string grouped;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A dot goes in wherever the digits still to come are a multiple of three: in "1234567"
        // that is at i = 1 (six left) and i = 4 (three left), giving "1.234.567".
        if (i > 0 && (integer.size() - i) % 3 == 0) grouped.push_back('.');
        grouped.push_back(integer[i]);
    }
    // The sign is dropped when the value rounds to zero. With one decimal the threshold is 0.05,
    // so -0.04 reads "0,0" and -0.06 reads "-0,1".
    std::string out = value < 0 && std::abs(value) >= 0.5 * std::pow(10.0, -decimals) ? "-" : "";
    out += grouped;
    if (!fraction.empty()) out += "," + fraction;
    return out;
}

// Units are steps of 1024 and megabytes are the largest: 1536 bytes read "1,5 KB", and 2 GB read
// "2.048,0 MB".
std::string pt_size(std::int64_t bytes) {
    if (bytes < 1024) return strf("{} bytes", bytes);
    if (bytes < 1024 * 1024) return pt_number(static_cast<double>(bytes) / 1024.0, 1) + " KB";
    return pt_number(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

// Unsigned overflow wraps modulo 2^64, so a text gives the same value in every run. Changing
// either constant would change the choices derived from it.
std::uint64_t stable_hash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace velunor::devservice
