/** Every kind of block answers hold, code among them: what the worker renders as it starts, and
 *  the page turns into elements, while nothing waits, so that the first answer is not rendered by
 *  code the engine has not compiled yet. */
export const WARM_UP_SAMPLE = `## Título

Um parágrafo com **negrito**, *itálico*, \`código\` e [um link](https://example.com), e nota[^1].

- um item
- outro

1. primeiro
2. segundo

> uma citação

| coluna | outra |
|---|---|
| 1 | 2 |

\`\`\`python
def tamanho(texto: str) -> int:
    return len(texto)  # comentário
\`\`\`

\`\`\`typescript
const total = itens.reduce((soma, item) => soma + item.preco, 0);
\`\`\`

[^1]: fonte
`;

/** A block in each of the languages answers use most. The highlighter compiles a language's
 *  grammar the first time a block names it; the worker renders each in a task of its own, so that
 *  an answer waiting never waits for more than one of them. */
export const WARM_UP_CODE = [
  ["bash", 'for f in "$@"; do\n  tar -czf "$f.tar.gz" "$f" && echo "ok: $f"\ndone'],
  ["javascript", "export function soma(a, b) {\n  return a + b; // comentário\n}"],
  ["sql", "SELECT cliente, COUNT(*) AS pedidos\nFROM pedidos\nWHERE criado_em > '2024-01-01'\nGROUP BY cliente;"],
  ["go", 'func main() {\n\tfmt.Println("olá")\n}'],
  ["java", "public class A {\n  public static void main(String[] args) { System.out.println(1); }\n}"],
  ["json", '{ "nome": "a", "itens": [1, 2, 3], "ativo": true }'],
  ["cpp", "#include <vector>\nint main() { std::vector<int> v{1, 2}; return v.size(); }"],
  ["html", '<div class="caixa"><a href="/x">link</a></div>'],
  ["css", ".caixa { display: flex; color: #333; }"],
  ["yaml", "servicos:\n  web:\n    porta: 8080"],
].map(([language, code]) => "```" + language + "\n" + code + "\n```\n");
