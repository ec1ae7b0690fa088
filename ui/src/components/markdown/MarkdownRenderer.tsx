import { Fragment, memo, useMemo, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import Markdown from "react-markdown";
import { BlockSplitter, type Split } from "./blockSplitter";
import { markdownPastLimit } from "./markdownLimits";
import { MARKDOWN_OPTIONS, MARKDOWN_OPTIONS_UNHIGHLIGHTED } from "./markdownOptions";
import { PlainAnswer } from "./PlainAnswer";

// `?markdown=full` in the page address renders every text whole on each change, the way a plain
// renderer would; the streaming benchmark measures the page both ways in one run.
const RENDER_WHOLE = new URLSearchParams(window.location.search).get("markdown") === "full";

/** One piece of Markdown, rendered again only when its text changes. */
const Block = memo(function Block({ text, highlight = true }: { text: string; highlight?: boolean }) {
  return (
    <Markdown {...(highlight ? MARKDOWN_OPTIONS : MARKDOWN_OPTIONS_UNHIGHLIGHTED)}>{text}</Markdown>
  );
});

/** True when `tail` is a fenced code block whose closing fence has not arrived yet. */
export function isOpenFence(tail: string): boolean {
  const opening = /^ {0,3}(`{3,}|~{3,})/.exec(tail);
  if (!opening) return false;
  const fence = opening[1];
  const closing = new RegExp(`^ {0,3}${fence[0] === "`" ? "`" : "~"}{${fence.length},}[ \t]*$`);
  return !tail.split("\n").slice(1).some((line) => closing.test(line));
}

/**
 * A model's answer rendered as Markdown (GitHub-flavoured, code highlighted, HTML shown as text,
 * only absolute web and mail links kept as links). An answer that grows while it streams
 * re-renders only its last block: finished blocks are rendered once and kept, and the result is
 * the same as rendering the whole text each time. While the answer is `growing`, a code block
 * that is still open is shown without colours and highlighted once it closes or the answer ends.
 * An answer past the renderer's limits (markdownLimits.ts) is never parsed: it shows as plain
 * text.
 */
export function MarkdownRenderer({ children, growing = false }: { children: string; growing?: boolean }) {
  const [splitter] = useState(() => new BlockSplitter());
  const pastLimit = useMemo(() => markdownPastLimit(children), [children]);
  if (pastLimit !== null) return <PlainAnswer>{children}</PlainAnswer>;
  const split: Split = RENDER_WHOLE ? { blocks: [], tail: children, whole: true } : splitter.update(children);
  return (
    <div className="prose-v text-[0.95rem]">
      {split.blocks.map((text, i) => (
        // The renderer puts a line break between top-level blocks; the pieces need it too.
        <Fragment key={i}>
          {i > 0 && "\n"}
          <Block text={text} />
        </Fragment>
      ))}
      {split.blocks.length > 0 && split.tail !== "" && "\n"}
      <Block text={split.tail} highlight={!(growing && !split.whole && isOpenFence(split.tail))} />
    </div>
  );
}

// Every kind of block answers hold, code among them.
const SAMPLE = `## Título

Um parágrafo com **negrito**, *itálico*, \`código\` e [um link](https://example.com).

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
`;

/**
 * Renders and lays out a sample answer out of sight, once, and takes it away in the same task.
 * The engine runs code it has not yet compiled several times slower: done while the page waits for
 * nothing, this lets the first conversation opened, or the first answer streamed, render at the
 * speed of the ones after it.
 */
export function warmUp() {
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.style.cssText = "position:fixed;left:-10000px;top:0;width:600px;height:600px;visibility:hidden;contain:strict";
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() => root.render(<MarkdownRenderer>{SAMPLE}</MarkdownRenderer>));
    void host.offsetHeight;
  } finally {
    host.remove();
    root.unmount();
  }
}
