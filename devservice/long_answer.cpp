/*
 * Builds a long Markdown guide by cycling through fixed tables of Portuguese text and filling in
 * words from the subject. Sections are produced first and kept aside until the running length
 * nears kLongAnswerChars; only then is the number of sections known, so the table of contents and
 * the numbered headings are written afterwards from the same list. Variety comes from the section
 * index and two starting points picked from the subject, with each table wrapping round at its own
 * size.
 */
#include "devservice/long_answer.h"

#include <array>
#include <vector>

#include "devservice/code_samples.h"
#include "devservice/strf.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

// The count in the type has to match the entries: one too many fails to compile, while one too few
// leaves an empty title at the end that the modulo would still select. The same holds for the
// tables below.
constexpr std::array<std::string_view, 18> kSectionTitles{
    "Contexto e motivação", "Conceitos fundamentais", "Preparando o ambiente", "Primeiros passos",
    "Estrutura recomendada", "Boas práticas", "Erros comuns e como evitá-los", "Desempenho",
    "Segurança e privacidade", "Testes e validação", "Integração com outras ferramentas", "Monitoramento",
    "Manutenção no dia a dia", "Estudo de caso", "Perguntas frequentes", "Próximos passos", "Checklist final",
    "Recursos para aprofundar",
};

// Adjacent string literals join into one entry and only a comma ends it, so a lost comma merges
// two paragraphs and leaves an empty one at the end. Named placeholders such as {kw0}, {topic} and
// {ident} are meant for fill; strf takes the plain {} form.
constexpr std::array<std::string_view, 12> kParagraphs{
    "Antes de entrar nos detalhes, vale lembrar por que **{kw0}** merece atenção. Em quase todos os projetos, é "
    "ele que define o ritmo do trabalho e o tamanho dos riscos. Quando *{kw1}* entra na conta, as decisões ficam "
    "mais delicadas, e um pouco de método evita muito retrabalho.",
    "O ponto central desta seção é simples: entender como {kw0} e {kw1} se relacionam. Uma mudança pequena em um "
    "deles costuma aparecer, ampliada, no outro. Por isso, anote as premissas, meça o que for possível e revise as "
    "conclusões quando os números mudarem.",
    "Na prática, a maioria das equipes começa por {kw2} e só depois olha para {kw0}. Não há nada de errado nisso, "
    "desde que a ordem seja uma escolha consciente. O importante é ter critérios claros — guardados, por exemplo, "
    "num arquivo `{ident}.md` — para saber quando avançar e quando voltar um passo.",
    "Um erro frequente é tratar {kw0} como um problema isolado. Na realidade, ele conversa com {kw1}, com as "
    "pessoas envolvidas e com as ferramentas disponíveis. Uma visão de conjunto ajuda a enxergar atalhos que não "
    "aparecem quando se olha para uma peça de cada vez.",
    "Vale a pena separar o que é essencial do que é acessório. Para *{topic}*, o essencial cabe numa página: "
    "objetivo, restrições, responsáveis e como medir o resultado. Todo o resto pode ser decidido ao longo do "
    "caminho, com mais informação em mãos.",
    "Quando o assunto envolve {kw1}, a documentação costuma ficar para depois — e depois nunca chega. Uma boa "
    "regra é escrever a explicação curta no mesmo momento em que a decisão é tomada. Cinco linhas hoje economizam "
    "uma reunião inteira daqui a três meses.",
    "Não existe solução única. O que funciona para uma equipe pequena pode não escalar, e o que escala pode ser "
    "pesado demais para começar. O caminho mais seguro é escolher a opção mais simples que resolve o problema de "
    "hoje, deixando espaço para evoluir {kw0} quando for preciso.",
    "Os números ajudam a tirar a discussão do campo da opinião. Mesmo uma medição aproximada de {kw2} — tempo "
    "gasto, custo, taxa de erro — já permite comparar alternativas e acompanhar a evolução ao longo das semanas.",
    "Pense em quem vai conviver com o resultado daqui a um ano. Escolhas que parecem rápidas hoje, como pular "
    "a revisão de {kw1}, costumam cobrar juros depois. Um pouco de cuidado agora deixa o caminho livre para "
    "mudanças maiores mais adiante.",
    "Experimentos curtos valem mais do que planos longos. Defina uma hipótese sobre {kw0}, um prazo de uma ou "
    "duas semanas e um critério claro de sucesso. Ao final, decida com base no que aconteceu, não no que se "
    "esperava que acontecesse.",
    "Conversar com quem usa o resultado no dia a dia evita muito desperdício. As pessoas próximas de {kw2} "
    "conhecem os atalhos, as dores e as exceções que nenhuma planilha mostra. Reserve tempo para ouvir antes "
    "de propor mudanças.",
    "Nem todo problema precisa de uma ferramenta nova. Muitas vezes, ajustar o processo em torno de {kw0} — "
    "quem faz o quê, em que ordem, com que frequência — resolve mais do que qualquer sistema. Ferramentas "
    "ajudam quando o processo já está claro.",
};

// Each entry ends with one line break; the loop adds a second, which gives the blank line that
// closes the list in Markdown.
constexpr std::array<std::string_view, 6> kLists{
    "- Defina o objetivo em uma frase;\n- Liste as restrições conhecidas (prazo, orçamento, equipe);\n"
    "- Identifique quem decide e quem executa;\n- Combine como o resultado será medido.\n",
    "- Comece com um exemplo pequeno de {kw0};\n- Automatize o que for repetitivo;\n"
    "- Registre as decisões e o motivo de cada uma;\n- Revise o que foi feito a cada ciclo.\n",
    "- Evite mudar muitas coisas ao mesmo tempo;\n- Desconfie de resultados bons demais;\n"
    "- Teste os casos extremos, não só o caminho feliz;\n- Peça a revisão de alguém de fora.\n",
    "1. Levante os dados atuais sobre {kw1};\n2. Escolha uma métrica principal;\n3. Faça uma mudança por vez;\n"
    "4. Compare com a linha de base.\n",
    "- **Curto prazo:** ajustes rápidos em {kw0};\n- **Médio prazo:** processos e ferramentas;\n"
    "- **Longo prazo:** cultura e capacitação;\n- **Sempre:** medir, aprender, ajustar.\n",
    "- [x] Ambiente preparado\n- [x] Primeiro teste com {kw2}\n- [ ] Automação das etapas repetitivas\n"
    "- [ ] Documentação revisada\n",
};

// The rows of a table must follow each other without a blank line, or Markdown ends the table
// there. As with the lists, the closing blank line is added by the loop.
constexpr std::array<std::string_view, 4> kTables{
    "| Etapa | Responsável | Prazo |\n|---|---|---|\n| Diagnóstico | equipe de {kw0} | 1 semana |\n"
    "| Planejamento | liderança | 3 dias |\n| Execução | todos | 2 a 4 semanas |\n| Revisão | equipe e convidados | 2 dias |\n",
    "| Métrica | Antes | Meta |\n|---|---:|---:|\n| Tempo de resposta | 4,2 s | 1,5 s |\n"
    "| Taxa de erro | 3,1% | 0,5% |\n| Custo mensal | R$ 1.800 | R$ 1.200 |\n",
    "| Risco | Probabilidade | Impacto | Mitigação |\n|---|---|---|---|\n"
    "| Atraso em {kw1} | média | alto | marcos semanais |\n| Falta de dados | alta | médio | coleta desde o início |\n"
    "| Mudança de escopo | média | médio | decisões registradas |\n",
    "| Ferramenta | Uso principal | Observação |\n|---|---|---|\n"
    "| Planilha | acompanhamento | simples e suficiente no começo |\n"
    "| Repositório Git | versões e histórico | essencial para código e documentos |\n"
    "| Painel | métricas de {kw2} | atualizado automaticamente |\n",
};

constexpr std::array<std::string_view, 4> kTips{
    "> **Dica:** se uma etapa parecer grande demais, divida-a até que cada parte caiba em um dia de trabalho.\n",
    "> **Atenção:** mudanças em {kw1} costumam ter efeitos que só aparecem dias depois; acompanhe de perto.\n",
    "> **Dica:** guarde exemplos reais de {kw0}; eles valem mais do que qualquer descrição abstrata.\n",
    "> **Lembrete:** revise esta seção sempre que o contexto mudar — premissas envelhecem rápido.\n",
};

// These names are handed to code_block as they stand, so a new entry needs a sample that
// code_block can supply.
constexpr std::array<std::string_view, 10> kLanguages{"python", "sql", "typescript", "bash", "go",
                                                      "javascript", "rust", "json", "java", "cpp"};

}  // namespace

// Returns the finished guide as one string. The model name appears only in the introduction, and
// attachments_section is inserted unchanged, so it has to bring its own closing blank line.
std::string long_answer(const Subject& s, std::string_view model, const std::string& attachments_section) {
    std::string intro = strf(
        "Este guia reúne, em um só lugar, o que você precisa saber sobre **{}** — do contexto aos próximos passos. "
        "Ele é longo de propósito: use os títulos para navegar e volte às seções quando precisar. A resposta foi "
        "escrita pelo modelo `{}`.\n\n",
        s.word(0), model);

    // The two starting points are picked with different first arguments, 20 and 21, and stay fixed
    // for the whole guide; the loop only adds to them.
    std::size_t first_paragraph = s.pick(20, kParagraphs.size());
    std::size_t first_language = s.pick(21, kLanguages.size());
    std::vector<std::pair<std::string_view, std::string>> sections;
    // The introduction and the attachments count towards the target, so a long attachments section
    // leaves room for fewer sections.
    std::size_t length = utf8_length(intro) + utf8_length(attachments_section);
    // The loop stops once 19,100 characters are counted. The 900 held back leave room for the
    // title, the table of contents and the conclusion, which are not in the count. The last
    // section is added whole, so the result may end somewhat above or below the target.
    for (std::size_t i = 0; length < kLongAnswerChars - 900; ++i) {
        std::string body;
        // Each section takes two neighbouring paragraphs. With a start of 3, section 0 uses 3 and
        // 4, section 4 uses 11 and 0, and section 6 is back at 3, so six sections pass before a
        // paragraph repeats.
        body += fill(kParagraphs[(first_paragraph + 2 * i) % kParagraphs.size()], s) + "\n\n";
        body += fill(kParagraphs[(first_paragraph + 2 * i + 1) % kParagraphs.size()], s) + "\n\n";
        body += fill(kLists[i % kLists.size()], s) + "\n";
        // Even sections get a table and odd ones a code block. Halving i makes both advance one
        // step at a time: sections 0, 2, 4 and 6 show tables 0 to 3, and section 8 starts again at
        // 0. Without the halving, even sections would reach only tables 0 and 2.
        if (i % 2 == 0) body += fill(kTables[(i / 2) % kTables.size()], s) + "\n";
        else body += code_block(s, kLanguages[(first_language + i / 2) % kLanguages.size()], i / 2) + "\n";
        // Every third section closes with a tip: sections 2, 5, 8 and 11 take tips 0 to 3, and
        // section 14 is back at tip 0.
        if (i % 3 == 2) body += fill(kTips[(i / 3) % kTips.size()], s) + "\n";
        // From the nineteenth section on the titles start over, while the section numbers go on
        // counting.
        std::string_view title = kSectionTitles[i % kSectionTitles.size()];
        // The 8 stands for the rest of the heading: "## " is 3, a one-digit number 1, ". " 2 and
        // the two line breaks 2. The body must be measured here, before it is moved away on the
        // next line.
        length += utf8_length(body) + utf8_length(title) + 8;
        // The title is kept as a view without a copy, which works because it points into a
        // constant table that lives as long as the program.
        sections.emplace_back(title, std::move(body));
    }

    std::string out = strf("# Guia completo: {}\n\n", s.topic) + intro + attachments_section;
    out += "**Neste guia:**\n\n";
    // Numbers start at 1 here and in the headings below, so both loops must walk the same list in
    // the same order.
    for (std::size_t i = 0; i < sections.size(); ++i) out += strf("{}. {}\n", i + 1, sections[i].first);
    out += "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        out += strf("## {}. {}\n\n{}", i + 1, sections[i].first, sections[i].second);
    out += "## Conclusão\n\n";
    // This text has a named placeholder and so goes through fill; the next one has positional ones
    // and goes through strf.
    out += fill("Em resumo: comece pequeno, meça o que importa em {kw0} e ajuste o rumo com base em dados, não em "
                "palpites. ",
                s);
    out += strf("Para aprofundar a parte técnica, duas boas referências: {} e {}. Dúvidas sobre a conta ficam "
                "na [Central de ajuda do Velunor](https://velunor.com.br/ajuda).\n\n",
                       language_link("python"), language_link("sql"));
    out += "Se quiser, eu transformo este guia num plano de ação com datas e responsáveis.\n";
    return out;
}

}  // namespace velunor::devservice
