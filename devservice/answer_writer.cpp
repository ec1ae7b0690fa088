// The substitute service's answer writer: one template per kind of question over the same
// subject and attachment helpers. One file of some 400 lines: the templates are kept together so
// that their wording stays consistent; each is short and none is reused elsewhere.
#include "devservice/answer_writer.h"

#include <array>

#include "devservice/catalog.h"
#include "devservice/code_samples.h"
#include "devservice/long_answer.h"
#include "devservice/strf.h"
#include "devservice/subject.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

using Variants = std::array<std::string_view, 3>;

// Gives the display name for a language id. An id outside the table comes back unchanged, so the
// sentence around it still reads whole.
std::string language_name(std::string_view language) {
    // The size is written out and has to match the entries: one too few would leave an empty pair
    // at the end, which an empty id would match.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kNames{{
        {"python", "Python"}, {"javascript", "JavaScript"}, {"typescript", "TypeScript"}, {"cpp", "C++"},
        {"rust", "Rust"}, {"go", "Go"}, {"java", "Java"}, {"sql", "SQL"}, {"bash", "Bash"}, {"json", "JSON"},
    }};
    for (const auto& [id, name] : kNames)
        if (id == language) return std::string(name);
    return std::string(language);
}

// Any kind without a label of its own, an unknown one included, is called a document, so the text
// never shows a raw kind.
std::string kind_label(std::string_view kind) {
    if (kind == "pdf") return "PDF";
    if (kind == "image") return "imagem";
    if (kind == "text") return "texto";
    return "documento";
}

// Chooses one of three wordings and fills in its keyword placeholders. The slot tells the choices
// within one answer apart: 1 is the opening sentence, 5 the code sample, 40 and 41 the lead and
// the closing. The picked number is used as an index without a check, so the count passed to pick
// must be the array's own size.
std::string one(const Subject& s, std::size_t slot, const Variants& variants, std::string_view model = {}) {
    return fill(variants[s.pick(slot, variants.size())], s, model);
}

// What can be told about a text file without a model: its size in lines and words, and its first
// line that is not blank, trimmed.
struct TextStats {
    std::size_t lines = 0;
    std::size_t words = 0;
    std::string first_line;
};

// Counts in one pass over the bytes. For "a b", a line feed and "c" it gives 2 lines, 3 words and
// the first line "a b"; a further line feed at the very end changes nothing, and an empty text
// gives zeros.
TextStats text_stats(std::string_view text) {
    TextStats st;
    bool in_word = false;
    std::size_t line_start = 0;
    // The loop runs one step past the end, where a line feed is made up, so that a last line
    // without its own line feed is closed by the same code as the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
            // A real line feed closes a line even when the line is empty. The made-up one counts
            // only if bytes follow the last real one; otherwise a text ending in a line feed would
            // show one line too many.
            if (i < text.size() || i > line_start) ++st.lines;
            // A line that trims to nothing leaves the field empty, so the next line gets its turn
            // and leading blank lines are passed over.
            if (st.first_line.empty()) st.first_line = trim(text.substr(line_start, i - line_start));
            line_start = i + 1;
        }
        // The carriage return is a blank too, so a line holding nothing but CR LF adds no word.
        // Bytes of accented letters in UTF-8 never equal one of these four, so testing single
        // bytes does not split a word.
        bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        // A word is counted at its first byte, on the change from blank to non-blank, so runs of
        // blanks between words add nothing.
        if (!space && !in_word) ++st.words;
        in_word = !space;
    }
    return st;
}

// Writes one list item saying how the file was read. There are three cases: text taken out by the
// OCR model, plain text with its counts, and everything else, which the answering model is said to
// have read itself.
std::string attachment_line(const AttachmentBrief& a, std::string_view model, bool full_text_known) {
    std::string line = strf("- **{}** ({}, {}) — ", escape_markdown(a.file_name), pt_size(a.size_bytes),
                                   kind_label(a.kind));
    // This is tested before the kind, so a file with extracted text gets the extraction wording
    // whatever its kind.
    if (a.extracted) {
        line += strf("conteúdo extraído com `{}` e enviado como texto para o `{}`.", kOcrModel, model);
    } else if (a.kind == "text") {
        // The counts cover the excerpt only. When that may be shorter than the file, the sentence
        // puts "cerca de" before them instead of stating them as exact.
        auto st = text_stats(a.text_excerpt);
        line += strf("lido diretamente: {}{} linha(s) e {} palavra(s)", full_text_known ? "" : "cerca de ",
                            st.lines, st.words);
        // An empty or blank excerpt has no first line, and the clause is left out rather than
        // quoting nothing. The quote is the user's own text placed in a code span, so it is
        // shortened and then passed through inert_text.
        if (!st.first_line.empty())
            line += strf("; começa com `{}`", inert_text(truncate_words(st.first_line, 60)));
        line += ".";
    } else {
        line += strf("lido diretamente pelo `{}`.", model);
    }
    return line + "\n";
}

// Gives an empty string without attachments, so the templates append it with no test of their own.
// Otherwise it ends in a blank line, which lets the next heading or paragraph start a new block.
std::string attachments_section(const AnswerRequest& r) {
    if (r.attachments.empty()) return {};
    std::string out = "### Sobre os anexos\n\n";
    // The excerpt counts as the full text when it has at least as many bytes as the file: 800 of
    // 800 gives exact counts, 800 of 5000 gives approximate ones. The cast avoids comparing an
    // unsigned size with a signed one.
    for (const auto& a : r.attachments)
        out += attachment_line(a, r.model, static_cast<std::int64_t>(a.text_excerpt.size()) >= a.size_bytes);
    return out + "\n";
}

// Gives the lead-in for a later turn of a conversation that has a title, and nothing otherwise. It
// ends in a colon and a blank, not a line feed, because the callers put their opening sentence
// right behind it on the same line.
std::string continuity(const Subject& s, const AnswerRequest& r) {
    if (r.previous_turns == 0 || !r.conversation_title) return {};
    static constexpr Variants kLead{
        "Continuando a nossa conversa sobre *{title}*: ",
        "Seguindo do ponto em que paramos (*{title}*): ",
        "Voltando ao tema da conversa, *{title}*: ",
    };
    std::string lead(kLead[s.pick(40, kLead.size())]);
    // The 7 is the length of "{title}". Each lead must contain that mark, since replace throws
    // when find has returned npos. The title goes in by a single replacement and is not scanned
    // again, so braces inside a title stay as they are.
    return lead.replace(lead.find("{title}"), 7, escape_markdown(*r.conversation_title));
}

// The closing question shared by several templates. The code template has its own three closings
// but uses the same slot, 41.
std::string follow_up(const Subject& s) {
    return one(s, 41, {"Quer que eu aprofunde algum desses pontos ou adapte o exemplo ao seu caso?",
                       "Se me contar um pouco mais do seu contexto, posso deixar a resposta bem mais específica.",
                       "Posso transformar isso num checklist ou num passo a passo, se ajudar."}) +
           "\n";
}

// Builds the explanation from top to bottom: opening, attachments, points, table and code sample.
// Each varying sentence has its own slot, from 1 to 4, so a new one needs a number not yet used
// here.
std::string explain_answer(const Subject& s, const AnswerRequest& r) {
    std::string out = strf("## {}\n\n", s.topic);
    // The first wording names three keywords only when the question has at least three content
    // words; with fewer, a form that needs just the first one takes its place.
    out += continuity(s, r) +
           one(s, 1, {s.content_words >= 3 ? "Boa pergunta. Em poucas palavras: **{kw0}** é o ponto central aqui, e "
                                             "vale olhar também para *{kw1}* e *{kw2}* para ter o quadro completo."
                                           : "Boa pergunta. Em poucas palavras: **{kw0}** é o ponto central aqui, e "
                                             "vale olhar também para o contexto e os limites de cada caso.",
                      "Vamos por partes. Quando o assunto é **{kw0}**, o que mais importa é entender o contexto, os "
                      "limites e o que muda na prática.",
                      "Resumo rápido: **{kw0}** depende de poucos fatores, mas cada um deles pesa bastante no "
                      "resultado — principalmente *{kw1}*."}) +
           "\n\n";
    out += attachments_section(r);
    out += "### Pontos principais\n\n";
    // The label is formatted apart from the sentence because the keyword opens the list item and
    // needs a capital, which the placeholder in a variant does not ask for.
    out += strf("- **{}:** ", capitalize_first(s.word(0))) +
           one(s, 2, {"é o ponto de partida; defina bem o que ele significa no seu contexto antes de decidir.",
                      "concentra a maior parte do efeito, então vale medir antes e depois de qualquer mudança.",
                      "costuma ser mal interpretado; uma definição curta e compartilhada evita retrabalho."}) +
           "\n";
    out += strf("- **{}:** ", capitalize_first(s.word(1))) +
           one(s, 3, {"influencia diretamente o resultado e merece atenção desde o início.",
                      "muda conforme o cenário, por isso registre as premissas que você está assumindo.",
                      "é onde aparecem os detalhes que separam uma solução boa de uma frágil."}) +
           "\n";
    out += strf("- **{}:** ", capitalize_first(s.word(2))) +
           one(s, 4, {"fecha o quadro; sem ele a análise fica incompleta.",
                      "ajuda a priorizar, já que nem tudo precisa ser resolvido de uma vez.",
                      "é o que você vai revisar com mais frequência ao longo do tempo."}) +
           "\n";
    out += "- **Na prática:** comece pelo básico, valide com um caso real e só então generalize.\n\n";
    out += "### Visão geral\n\n";
    out += "| Aspecto | O que observar | Sinal de alerta |\n|---|---|---|\n";
    // Only rows with a placeholder go through fill; the others are constant text and are appended
    // directly.
    out += fill("| Objetivo | o que se quer alcançar com {kw0} | metas vagas ou que mudam toda semana |\n", s);
    out += fill("| Dependências | como {kw1} afeta o resultado | efeitos colaterais ignorados |\n", s);
    out += "| Custo | tempo, dinheiro e manutenção | soluções que só funcionam no papel |\n";
    out += "| Evidências | dados, testes e exemplos reais | decisões baseadas só em opinião |\n\n";
    out += "### Um exemplo concreto\n\n";
    out += strf("Para deixar a ideia palpável, um pequeno exemplo em {} (os nomes, como `{}`, vêm da sua "
                       "pergunta):\n\n",
                       language_name(s.language), s.ident);
    // Slot 5 chooses between samples 0 and 1 of the language. The added line feed leaves a blank
    // line between the sample and the next paragraph.
    out += code_block(s, s.language, s.pick(5, 2)) + "\n";
    out += strf("Para ir além: {} · [Central de ajuda do Velunor](https://velunor.com.br/ajuda).\n\n",
                language_link(s.language));
    return out + follow_up(s);
}

// Follows the same frame as the explanation, with numbered steps and a time table in place of the
// points. Step 4 announces the script, so the sample has to stay below the list.
std::string howto_answer(const Subject& s, const AnswerRequest& r) {
    std::string out = strf("## {}\n\n", s.topic);
    out += continuity(s, r) +
           one(s, 1, {"Dá para fazer isso em poucos passos. Abaixo está o caminho que costuma dar menos dor de "
                      "cabeça, com foco em **{kw0}**.",
                      "O segredo é ir por etapas e validar cada uma antes da próxima. Este é o roteiro que eu "
                      "seguiria para **{kw0}**:",
                      "Vou direto ao ponto: o roteiro abaixo cobre **{kw0}** do zero ao funcionamento, com um "
                      "script para automatizar a parte chata."}) +
           "\n\n";
    out += attachments_section(r);
    out += "### Passo a passo\n\n";
    out += "1. **Prepare o terreno:** confira os pré-requisitos e faça um backup do que for alterar.\n";
    out += fill("2. **Defina o escopo:** decida o que entra agora em *{kw0}* e deixe o avançado para depois.\n", s);
    out += fill("3. **Teste com um caso pequeno:** valide o resultado com *{kw1}* antes de aplicar em tudo.\n", s);
    out += "4. **Automatize:** transforme os passos que deram certo num script (exemplo abaixo).\n";
    out += "5. **Documente:** anote o que mudou e por quê — o você do futuro agradece.\n\n";
    out += "### Quanto tempo leva\n\n";
    out += "| Etapa | Ferramenta | Tempo estimado |\n|---|---|---|\n";
    out += "| Preparação | editor de texto e terminal | 10 min |\n";
    // The identifier is shown as code in the tool column, the same one other templates quote when
    // they talk about their sample.
    out += fill("| Configuração | `{ident}` | 20–30 min |\n", s);
    out += fill("| Validação | um caso real de {kw1} | 15 min |\n", s);
    out += "| Automação | script versionado | 30 min |\n\n";
    out += "### Script de apoio\n\n";
    out += code_block(s, s.language, s.pick(5, 2)) + "\n";
    out += "> **Dica:** rode primeiro num ambiente de teste; se algo der errado, basta apagar o que foi criado e "
           "recomeçar.\n\n";
    out += strf("Mais detalhes: {}.\n\n", language_link(s.language));
    return out + follow_up(s);
}

// Puts the sample right after the opening and the attachments, before any explanation, as the plan
// written by reasoning announces for this intent.
std::string code_answer(const Subject& s, const AnswerRequest& r) {
    std::string lang = language_name(s.language);
    std::string out = strf("## {}\n\n", s.topic);
    // These openings need the language's display name, so they are formatted with strf instead of
    // going through one. All three are built and one is kept; the array size and the count given
    // to pick must change together.
    out += continuity(s, r) +
           strf("{}\n\n",
                       std::array<std::string, 3>{
                           strf("Segue uma implementação direta em {}, com comentários nos pontos que "
                                       "costumam gerar dúvida.",
                                       lang),
                           strf("Aqui vai uma versão enxuta em {}. A ideia central é isolar **{}** numa "
                                       "parte pequena e fácil de testar.",
                                       lang, s.word(0)),
                           strf("Uma forma limpa de resolver isso em {}, sem dependências além da "
                                       "biblioteca padrão:",
                                       lang)}[s.pick(1, 3)]);
    out += attachments_section(r);
    out += code_block(s, s.language, s.pick(5, 2)) + "\n";
    out += "### Como funciona\n\n";
    out += strf("- O trecho principal (`{}`) recebe os dados prontos e não depende de estado global;\n",
                       s.ident);
    out += fill("- Os nomes seguem o domínio do problema (**{kw0}**, **{kw1}**), o que facilita a leitura;\n", s);
    out += "- Casos de borda, como entrada vazia ou valores repetidos, são tratados sem exceções surpresa.\n\n";
    out += "### Alternativas\n\n";
    out += "| Abordagem | Complexidade | Quando usar |\n|---|---|---|\n";
    out += "| A versão acima | O(n log n) | a maioria dos casos |\n";
    out += "| Estrutura indexada (mapa ou dicionário) | O(n) | volumes grandes e consultas repetidas |\n";
    out += "| Uma biblioteca pronta | varia | quando ela já faz parte do projeto |\n\n";
    out += strf("Para testar, rode com alguns dados de exemplo e compare com o resultado esperado. "
                       "Referência útil: {}.\n\n",
                       language_link(s.language));
    // The offers here concern code, so they replace the general follow_up; the line feed at the
    // end is added by hand as it is there.
    return out + one(s, 41, {"Se quiser, eu escrevo os testes unitários para esse código.",
                             "Cole aqui a mensagem de erro, se aparecer uma, que eu ajudo a depurar.",
                             "Posso adaptar o exemplo para a estrutura do seu projeto, se você mostrar um trecho."}) +
           "\n";
}

// Compares the two sides of the question. One of them is cast as the simple option and the other
// as the flexible one, and every later sentence and table cell follows that choice.
std::string compare_answer(const Subject& s, const AnswerRequest& r) {
    // With left "A", right "B" and a pick of 1, "B" becomes the simple option and "A" the flexible
    // one; a pick of 0 keeps the order. The two names are references into the subject, which
    // outlives this call.
    bool swap = s.pick(6, 2) == 1;
    const std::string& simple = swap ? s.right : s.left;
    const std::string& flexible = swap ? s.left : s.right;
    std::string out = strf("## {} × {}\n\n", escape_markdown(s.left), escape_markdown(s.right));
    out += continuity(s, r) +
           strf("As duas opções resolvem problemas parecidos, mas com prioridades diferentes. Resumindo: "
                       "**{}** tende a ganhar em simplicidade; **{}**, em flexibilidade.\n\n",
                       simple, flexible);
    out += attachments_section(r);
    // The columns keep the order of the question even when the roles are swapped, so the cells
    // have to be swapped instead.
    out += strf("| Critério | {} | {} |\n|---|---|---|\n", inert_text(s.left), inert_text(s.right));
    // Callers always give the simple option's value first. When swapped, "baixa" and "média" come
    // out as "média" and "baixa", so each value lands under the name that the text above called
    // simple or flexible. A row written without this helper would contradict the text half of the
    // time it matters.
    auto row = [&](std::string_view criterion, std::string_view for_simple, std::string_view for_flexible) {
        return strf("| {} | {} | {} |\n", criterion, swap ? for_flexible : for_simple,
                           swap ? for_simple : for_flexible);
    };
    out += row("Curva de aprendizado", "mais suave", "exige mais estudo");
    out += row("Flexibilidade", "boa para o caso comum", "alta, com muitas opções");
    out += row("Desempenho", "previsível", "depende da configuração");
    out += row("Ecossistema", "maduro e estável", "amplo e em crescimento");
    out += row("Manutenção", "baixa", "média");
    out += "\n### Quando escolher cada um\n\n";
    out += strf("- **{}:** quando você quer resultado rápido, com pouca configuração e pouca surpresa;\n",
                       simple);
    out += strf("- **{}:** quando o problema tem muitas variações e vale investir em ajuste fino;\n",
                       flexible);
    out += "- **Nenhum dos dois:** quando o problema é pequeno o bastante para uma solução manual.\n\n";
    out += strf("### Um teste rápido\n\nUm jeito simples de comparar com os seus próprios dados, em {}:\n\n",
                       language_name(s.language));
    out += code_block(s, s.language, s.pick(5, 2)) + "\n";
    out += strf("Antes de decidir, rode o teste com dados reais — a diferença costuma aparecer em `{}`. "
                       "Referência: {}.\n\n",
                       s.ident, language_link(s.language));
    return out + follow_up(s);
}

// Lists five ideas, rates the same five in a table and shows a file format to track them.
std::string ideas_answer(const Subject& s, const AnswerRequest& r) {
    std::string out = strf("## Ideias: {}\n\n", s.topic);
    out += continuity(s, r) +
           one(s, 1, {"Aqui vão algumas ideias, das mais simples às mais ousadas. Escolha duas ou três para testar "
                      "primeiro.",
                      "Separei ideias para começar já e outras para médio prazo. O melhor filtro é o impacto em "
                      "**{kw0}**.",
                      "Uma lista para destravar a criatividade — nenhuma precisa ser perfeita, só testável."}) +
           "\n\n";
    out += attachments_section(r);
    out += strf("1. **{} em versão mínima** — comece pequeno e meça o interesse antes de investir.\n",
                capitalize_first(s.word(0)));
    out += fill("2. **Parceria com quem já trabalha com {kw1}** — divide o esforço e amplia o alcance.\n", s);
    out += fill("3. **Conteúdo curto e útil** — um guia prático sobre {kw0} atrai as pessoas certas.\n", s);
    out += "4. **Automatizar o que é repetitivo** — libera tempo para o que realmente diferencia.\n";
    out += fill("5. **Experimento de uma semana** — uma hipótese sobre {kw2}, uma métrica, uma decisão no fim.\n\n",
                s);
    out += "### Priorização\n\n";
    out += "| Ideia | Esforço | Impacto |\n|---|---|---|\n";
    // These rows stand for the numbered ideas above, in the same order; an idea added or moved
    // there needs the same change here.
    out += "| Versão mínima | baixo | médio |\n| Parceria | médio | alto |\n| Conteúdo | baixo | médio |\n";
    out += "| Automação | médio | alto |\n| Experimento | baixo | baixo a médio |\n\n";
    out += "### Registro das ideias\n\nUm formato simples para acompanhar tudo, por exemplo num `ideias.json`:\n\n";
    // The sentence before it speaks of a JSON file, so the sample is JSON whatever language the
    // subject has.
    out += code_block(s, "json", s.pick(5, 2)) + "\n";
    out += "Mais inspiração na [Central de ajuda do Velunor](https://velunor.com.br/ajuda).\n\n";
    return out + follow_up(s);
}

// Describes each file twice, as a list item and as a table row. The heading is fixed because the
// subject is the files, not the wording of the question. With no attachments the list is missing
// and the table is only its header.
std::string summary_answer(const Subject& s, const AnswerRequest& r) {
    std::string out = "## Resumo dos anexos\n\n";
    out += continuity(s, r) +
           one(s, 1, {"Li o que você enviou. Abaixo, o essencial de cada arquivo e o que eu faria a seguir.",
                      "Pronto, passei pelos arquivos. Este é o resumo, com os pontos que merecem atenção.",
                      "Aqui está uma visão geral dos anexos, antes de entrarmos nos detalhes."}) +
           "\n\n";
    out += attachments_section(r);
    out += "| Arquivo | Tipo | Tamanho | Como foi lido |\n|---|---|---|---|\n";
    // Kind and size come from the same helpers as in attachment_line, so the row and the list item
    // for a file agree. The plain case is made a std::string so that both sides of the choice have
    // one type.
    for (const auto& a : r.attachments)
        out += strf("| {} | {} | {} | {} |\n", escape_markdown(a.file_name), kind_label(a.kind),
                           pt_size(a.size_bytes), a.extracted ? strf("extraído com `{}`", kOcrModel)
                                                              : std::string("diretamente"));
    out += "\n### Pontos de atenção\n\n";
    out += "- Confira se os números citados batem entre os arquivos;\n";
    out += "- Trechos escaneados podem ter pequenas falhas de leitura — revise nomes e valores;\n";
    out += "- Se algum arquivo for confidencial, lembre que o conteúdo fica guardado na conversa.\n\n";
    out += "Para contar os termos mais frequentes de um texto por conta própria:\n\n";
    // The paragraph before it promises a word count, so language and sample number are fixed here
    // instead of being picked.
    out += code_block(s, "python", 1) + "\n";
    out += "Quer que eu compare os arquivos entre si ou extraia uma lista de ações? Mais dicas na [Central de ajuda "
           "do Velunor](https://velunor.com.br/ajuda).\n";
    return out;
}

// Introduces the assistant and what can be asked of it. It has no continuity lead, and each
// opening carries its own heading mark and blank line.
std::string greeting_answer(const Subject& s, const AnswerRequest& r) {
    std::string out = one(s, 1, {"## Olá! 👋\n\n", "## Oi, tudo bem?\n\n", "## Que bom ver você por aqui!\n\n"});
    out += strf("Sou o assistente do Velunor, respondendo agora com o modelo `{}`. Veja o que dá para fazer "
                       "por aqui:\n\n",
                       r.model);
    out += attachments_section(r);
    out += "- Responder perguntas e explicar conceitos com exemplos;\n";
    out += "- Escrever e revisar código — é só colar o trecho;\n";
    out += "- Resumir arquivos que você arrastar para a conversa;\n";
    out += "- Montar planos, listas e comparações.\n\n";
    out += "| Você pede | Eu entrego |\n|---|---|\n";
    out += "| Resuma este PDF | os pontos principais em tópicos |\n";
    out += "| Compare A e B | uma tabela lado a lado |\n";
    out += "| Escreva uma função | código comentado e testável |\n\n";
    out += "Um pedido de código, por exemplo, vira algo assim:\n\n";
    // This is appended as it stands. The braces around nome belong to the Python string and must
    // not pass through strf or fill, where braces mark a place to fill in.
    out += "```python\ndef saudacao(nome: str) -> str:\n    return f\"Olá, {nome}!\"\n\n\nprint(saudacao(\"Marina\"))\n```\n\n";
    out += "Dica: escreva `#longa` na pergunta para receber uma resposta bem mais extensa. Dúvidas sobre a conta "
           "ficam na [Central de ajuda do Velunor](https://velunor.com.br/ajuda).\n";
    return out;
}

// Writes the thinking text shown beside the answer. It reads the same subject and request as the
// templates, so what it announces has to be kept in step with what they write.
std::string reasoning(const Subject& s, const AnswerRequest& r) {
    std::string out = strf("A pergunta é sobre \"{}\". ", s.topic);
    // Names only as many terms as the question has content words, up to three; with none the
    // sentence is dropped.
    if (s.content_words >= 3)
        out += strf("Os termos que mais pesam aqui são {}, {} e {}. ", s.word(0), s.word(1), s.word(2));
    else if (s.content_words == 2)
        out += strf("Os termos que mais pesam aqui são {} e {}. ", s.word(0), s.word(1));
    else if (s.content_words == 1)
        out += strf("O termo central é {}. ", s.word(0));
    // A long answer is tested before the intent, in the same order as in write_answer; otherwise
    // the plan could describe a short template while the guide is written.
    if (s.long_answer) {
        out += "Foi pedida uma resposta longa: vou montar um guia completo, dividido em seções, com tabelas e "
               "exemplos de código em várias linguagens. ";
    } else {
        switch (s.intent) {
            case Intent::greeting:
                // This assigns instead of appending: for a greeting the sentences about the topic
                // and its terms are thrown away.
                out = "É uma saudação. Vale responder de forma simpática e mostrar o que dá para fazer aqui. ";
                break;
            case Intent::code:
                out += "Melhor mostrar o código logo no início, explicar as decisões em tópicos e comparar "
                       "alternativas de complexidade. ";
                break;
            case Intent::compare:
                out += strf("Uma tabela lado a lado entre {} e {} é o formato mais claro; depois, quando "
                                   "escolher cada um. ",
                                   s.left, s.right);
                break;
            case Intent::howto:
                out += "O pedido é prático: passos numerados, uma estimativa de tempo e um script que automatize o "
                       "que for repetitivo. ";
                break;
            case Intent::ideas:
                out += "Vou sugerir cinco ideias em ordem crescente de ousadia e priorizá-las por esforço e "
                       "impacto. ";
                break;
            case Intent::summary:
                out += "Preciso resumir os anexos: tipo, tamanho, como cada um foi lido e o que chama atenção. ";
                break;
            case Intent::explain:
                out += "Faz sentido começar com um resumo curto, listar os pontos principais e fechar com uma "
                       "tabela e um exemplo. ";
                break;
        }
    }
    if (!r.attachments.empty()) {
        // With three attachments of which one was extracted, the sentence says 3 and adds 1 read
        // by extraction; with none extracted the second part is left out.
        std::size_t extracted = 0;
        for (const auto& a : r.attachments) extracted += a.extracted ? 1 : 0;
        out += strf("Há {} anexo(s){}. ", r.attachments.size(),
                           extracted ? strf(", {} lido(s) por extração com {}", extracted, kOcrModel) : "");
    }
    // Earlier turns are enough here, while the lead written by continuity also needs a title.
    if (r.previous_turns > 0) out += "Já houve troca de mensagens nesta conversa, então posso retomar o contexto. ";
    out += strf("Vou responder em português, com um exemplo em {} e um link para aprofundar.",
                       language_name(s.language));
    return out;
}

}  // namespace

// Makes the subject once and derives both the reasoning and the content from it, so the two agree
// on topic, intent and language. The presence of attachments goes into the subject along with the
// question.
Answer write_answer(const AnswerRequest& request) {
    Subject s = make_subject(request.question, !request.attachments.empty());
    Answer answer;
    answer.reasoning = reasoning(s, request);
    if (s.long_answer) {
        // The attachments section is handed over ready-made, because its helpers are private to
        // this code; the long answer decides where it goes.
        answer.content = long_answer(s, request.model, attachments_section(request));
        return answer;
    }
    // There is no default case: an intent added without a line here would leave the content empty.
    switch (s.intent) {
        case Intent::greeting: answer.content = greeting_answer(s, request); break;
        case Intent::code: answer.content = code_answer(s, request); break;
        case Intent::compare: answer.content = compare_answer(s, request); break;
        case Intent::howto: answer.content = howto_answer(s, request); break;
        case Intent::ideas: answer.content = ideas_answer(s, request); break;
        case Intent::summary: answer.content = summary_answer(s, request); break;
        case Intent::explain: answer.content = explain_answer(s, request); break;
    }
    return answer;
}

// Makes a conversation title from the question: the long-answer keyword is cut out in any letter
// case, blanks are collapsed, and the rest is shortened and given a capital.
std::string title_from_question(const std::string& question, bool has_attachments) {
    std::string text = question;
    std::string lower = to_lower(text);
    // The search runs on the lower-case copy, and the same range is erased from both strings so
    // that their positions stay aligned; this needs to_lower to keep the byte length. Each round
    // searches from the start again, so repeated keywords go too, even one formed when an erasure
    // joins its neighbours.
    for (auto at = lower.find(kLongKeyword); at != std::string::npos; at = lower.find(kLongKeyword)) {
        text.erase(at, kLongKeyword.size());
        lower.erase(at, kLongKeyword.size());
    }
    // Invalid UTF-8 is dealt with before the text is shortened, so the cut works on well-formed
    // characters.
    text = collapse_spaces(sanitize_utf8(text));
    // A question of nothing but blanks or the keyword ends up empty here and gets a fixed title.
    if (text.empty()) return has_attachments ? "Análise de anexos" : "Nova conversa";
    return capitalize_first(truncate_words(text, 60));
}

}  // namespace velunor::devservice
