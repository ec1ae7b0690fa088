import { useRef, type ComponentPropsWithoutRef } from "react";
import type { ExtraProps } from "react-markdown";
import { useCopied } from "../useCopied";
import { copiedText } from "./copiedText";

/**
 * A code block of a rendered answer, with a button that copies its text as displayed (without
 * the highlighting markup, and without control characters) to the clipboard. The button shows
 * while the block is hovered.
 */
export function CodeBlock(props: ComponentPropsWithoutRef<"pre"> & ExtraProps) {
  // The renderer's syntax-tree node is for components, not an attribute of the element.
  const { node, ...attributes } = props;
  void node;
  const pre = useRef<HTMLPreElement>(null);
  const [copied, copy] = useCopied();

  return (
    <div className="group relative">
      <button
        type="button"
        onClick={() => copy(copiedText(pre.current?.textContent ?? ""))}
        className="absolute top-2 right-2 z-10 rounded-md border border-v-border bg-v-surface1 px-2 py-0.5 text-xs text-v-muted opacity-0 transition group-hover:opacity-100 hover:text-v-ink focus-visible:opacity-100 print:hidden"
      >
        {copied ? "Copiado!" : "Copiar"}
      </button>
      <pre ref={pre} {...attributes} />
    </div>
  );
}
