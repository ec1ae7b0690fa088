/*
 * Derives a Subject from a question: seed, keywords, topic, identifier, language and intent.
 * make_subject cleans the text and makes a folded copy with a space at each end; detection works
 * on the folded copy, while the topic and the comparison sides come from the readable one.
 * Detection is substring search in a fixed order, so the first match wins and reordering the tests
 * changes results. Later steps use earlier results: language precedes intent, and words precede
 * comparison_sides. Varied choices come from pick(), which depends only on seed and slot.
 */
#include "devservice/subject.h"

#include <algorithm>
#include <array>

#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

bool has(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

// Every slot must hold text, because searching for an empty needle succeeds in any haystack. The
// language rules do have empty slots and therefore skip them in their own loop.
template <std::size_t N>
bool has_any(std::string_view haystack, const std::array<std::string_view, N>& needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return has(haystack, n); });
}

std::string remove_keyword(std::string_view question, bool& found) {
    std::string text(question);
    std::string lower = to_lower(text);
    found = false;
    // Finds in the lower-case copy and erases at the same offset in both, which is right only
    // while to_lower keeps byte positions. kLongKeyword must be lower-case to be found, and not
    // empty or the loop would never end.
    for (auto at = lower.find(kLongKeyword); at != std::string::npos; at = lower.find(kLongKeyword)) {
        found = true;
        text.erase(at, kLongKeyword.size());
        lower.erase(at, kLongKeyword.size());
    }
    return text;
}

// A space in a needle pins that side to a word boundary, so " ts " does not match inside longer
// words. A question naming both JavaScript and SQL gives "javascript", the earlier rule. Empty
// means no rule matched.
std::string detect_language(std::string_view f) {
    struct Rule {
        std::string_view language;
        std::array<std::string_view, 6> needles;
    };
    static constexpr std::array<Rule, 10> kRules{{
        {"typescript", {" typescript", " ts ", " tsx", "", "", ""}},
        {"javascript", {"javascript", " js ", " node", " react", "nodejs", " npm"}},
        {"python", {"python", " pandas", " django", " flask", " numpy", " pip "}},
        {"cpp", {"c++", " cpp", " cmake", "", "", ""}},
        {"rust", {" rust", " cargo", "", "", "", ""}},
        {"go", {"golang", " go ", "", "", "", ""}},
        {"java", {" java ", " java?", " spring", " maven", "", ""}},
        {"sql", {" sql", "postgres", "mysql", "sqlite", "banco de dados", " query"}},
        {"bash", {" bash", " shell", " terminal", " linux", " comando", " script de"}},
        {"json", {" json", " api ", " apis", " rest ", "", ""}},
    }};
    for (const auto& rule : kRules)
        for (auto needle : rule.needles)
            if (!needle.empty() && has(f, needle)) return std::string(rule.language);
    return {};
}

// The order settles overlaps: without attachments, "como instalar python" is howto because those
// phrases are tested before names_language, while "regex em python" has already returned code.
Intent detect_intent(std::string_view f, std::size_t word_count, bool has_attachments, bool names_language) {
    static constexpr std::array<std::string_view, 10> kGreetings{" oi ", " ola ", " bom dia", " boa tarde", " boa noite",
                                                                 " e ai", " hello", " hey ", " tudo bem", " opa "};
    // A greeting counts only at the start of a short question; "bom dia, como configuro o cron no
    // linux" has 8 words and goes on to howto.
    if (word_count <= 5 && std::any_of(kGreetings.begin(), kGreetings.end(), [&](std::string_view g) {
            return f.substr(0, g.size()) == g;
        }))
        return Intent::greeting;
    // With attachments, three words or fewer are enough, so an empty question also becomes a
    // summary.
    if (has_attachments &&
        (word_count <= 3 || has_any(f, std::array<std::string_view, 5>{"resum", "analis", "leia", "o que tem", "revis"})))
        return Intent::summary;
    if (has_any(f, std::array<std::string_view, 6>{"diferenca", "compar", " vs ", " versus ", " x ", "qual e melhor"}))
        return Intent::compare;
    bool code_words = has_any(f, std::array<std::string_view, 10>{"codigo", "funcao", " script", "programa", " bug",
                                                               " erro", "compil", "regex", "algoritmo", " classe"});
    if (code_words) return Intent::code;
    // "Como funciona…" asks for an explanation; "como faço…", "como configurar…" for steps.
    if (has_any(f, std::array<std::string_view, 12>{"passo a passo", "tutorial", "como faco", "como fazer", "como configur",
                                                    "como instal", "como cri", "como mont", "como organiz", "como usar",
                                                    "como posso", "configurar"}))
        return Intent::howto;
    if (names_language) return Intent::code;
    if (has_any(f, std::array<std::string_view, 6>{"ideia", "dica", "sugest", "nomes para", "lista de", "brainstorm"}))
        return Intent::ideas;
    return Intent::explain;
}

bool is_connector(const std::string& folded) {
    static const std::array<std::string_view, 36> kConnectors{
        "para", "pra", "com", "em", "no", "na", "nos", "nas", "de", "do", "da", "dos", "das", "num", "numa",
        "quando", "se", "que", "qual", "quais", "entre", "usar", "escolher", "e", "ou", "vs", "versus", "x",
        "a", "o", "os", "as", "um", "uma", "melhor", "diferenca"};
    return std::find(kConnectors.begin(), kConnectors.end(), folded) != kConnectors.end();
}

// "entre A e B", "A vs B", "A ou B": up to three words on each side of the separator, stopping
// at prepositions and articles ("SQLite para um app" gives "SQLite").
void comparison_sides(std::string_view topic, Subject& s) {
    std::vector<std::string> words;
    std::string current;
    for (char c : topic) {
        if (c == ' ') {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else if (c != '?' && c != ',' && c != '.') {
            current.push_back(c);
        }
    }
    if (!current.empty()) words.push_back(current);
    auto folded = [&](std::size_t i) { return strip_accents(words[i]); };
    std::size_t sep = words.size();
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        auto w = folded(i);
        if (w == "vs" || w == "versus" || w == "x" || w == "ou") { sep = i; break; }
        // "e" also joins ordinary phrases, so it counts only when "entre" stands two words
        // earlier, as in "entre Python e Rust".
        if (w == "e" && i >= 2 && folded(i - 2) == "entre") { sep = i; break; }
    }
    auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : " ") + words[i];
        return capitalize_first(out);
    };
    if (sep < words.size()) {
        // In "melhor SQLite ou JSON para um app" sep is 2: the left side stops at "melhor" and the
        // right at "para", giving "SQLite" and "JSON".
        std::size_t left_from = sep;
        while (left_from > 0 && sep - left_from < 3 && !is_connector(folded(left_from - 1))) --left_from;
        std::size_t right_to = sep + 1;
        while (right_to < words.size() && right_to - sep <= 3 && !is_connector(folded(right_to))) ++right_to;
        s.left = join(left_from, sep);
        s.right = join(sep + 1, right_to);
    }
    // No separator, or a connector right beside it, leaves a side empty; both are then replaced,
    // so the pair comes from one source.
    if (s.left.empty() || s.right.empty()) {
        s.left = capitalize_first(s.word(0));
        s.right = capitalize_first(s.word(1));
    }
}

// "lista_itens" gives "ListaItens"; the cast keeps std::toupper defined for bytes outside ASCII.
std::string camel(const std::string& snake) {
    std::string out;
    bool upper = true;
    for (char c : snake) {
        if (c == '_') { upper = true; continue; }
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

}  // namespace

// Gives an index from 0 to n - 1, the same on each call for one seed and slot. n must not be 0,
// because of the modulo.
std::size_t Subject::pick(std::size_t slot, std::size_t n) const {
    // splitmix64 of (seed, slot): neighbouring slots vary independently.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * (slot + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<std::size_t>(z % n);
}

Subject make_subject(std::string_view question, bool has_attachments) {
    Subject s;
    // Goes first so that the keyword sets long_answer without reaching the seed, topic or
    // keywords.
    std::string text = remove_keyword(question, s.long_answer);
    std::string plain = inert_text(sanitize_utf8(text));
    while (!plain.empty() && (plain.back() == '?' || plain.back() == '!' || plain.back() == '.' || plain.back() == ':'))
        plain.pop_back();
    plain = trim(plain);

    // The added spaces let needles such as " oi " match the first and last word too.
    std::string folded = " " + strip_accents(plain) + " ";
    std::size_t word_count = static_cast<std::size_t>(std::count(plain.begin(), plain.end(), ' ')) + (plain.empty() ? 0 : 1);
    // Taken after the closing punctuation is gone, so "o que é SQL" and "o que é SQL?" share a
    // seed and therefore their picks.
    s.seed = stable_hash(folded);

    s.words = keywords(plain, 6);
    // Counted before the fillers go in, so it tells how many words came from the question.
    s.content_words = s.words.size();
    // Brings the list to at least three, so the fallback in comparison_sides has its two words.
    for (std::string_view filler : {"qualidade", "escopo", "prazos"})
        if (s.words.size() < 3) s.words.emplace_back(filler);

    s.topic = plain.empty() ? (has_attachments ? "Análise dos anexos" : "Sua pergunta")
                            : capitalize_first(truncate_words(plain, 80));
    s.topic_code = truncate_words(s.topic, 48);
    // Taken from the question again and not from s.words, which may hold fillers by now.
    auto content_words = keywords(plain, 2);
    s.ident = identifier_from(content_words, "itens");
    s.ident_camel = camel(s.ident);

    s.language = detect_language(folded);
    // Must run before the defaults below fill s.language, or a default would count as a language
    // the question named.
    s.intent = detect_intent(folded, word_count, has_attachments, !s.language.empty());
    if (s.language.empty()) {
        switch (s.intent) {
            case Intent::howto: s.language = "bash"; break;
            case Intent::ideas: s.language = "json"; break;
            case Intent::explain: {
                static constexpr std::array<std::string_view, 4> kAny{"python", "javascript", "json", "sql"};
                s.language = kAny[s.pick(99, kAny.size())];
                break;
            }
            default: s.language = "python";
        }
    }
    if (s.intent == Intent::compare) comparison_sides(plain, s);
    return s;
}

}  // namespace velunor::devservice
