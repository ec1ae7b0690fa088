import { useEffect, useRef, useState, type ComponentPropsWithoutRef } from "react";
import type { ExtraProps } from "react-markdown";
import { copyText } from "../../bindings";
import { copiedText } from "./copiedText";

const COPIED_FOR_MS = 1500;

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
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  function copy() {
    const text = copiedText(pre.current?.textContent ?? "");
    if (text === "") return;
    copyText(text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
      },
      () => {},
    );
  }

  return (
    <div className="group relative">
      <button
        type="button"
        onClick={copy}
        className="absolute top-2 right-2 z-10 rounded-md border border-v-border bg-v-surface1 px-2 py-0.5 text-xs text-v-muted opacity-0 transition group-hover:opacity-100 hover:text-v-ink focus-visible:opacity-100"
      >
        {copied ? "Copiado!" : "Copiar"}
      </button>
      <pre ref={pre} {...attributes} />
    </div>
  );
}
