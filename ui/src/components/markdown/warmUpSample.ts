/** Every kind of block answers hold, code among them: what a worker renders before it takes
 *  requests, and the page before it shows answers, so that neither renders the first answer with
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
