import { act } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { AnswerLink } from "../components/markdown/AnswerLink";
import { CodeBlock } from "../components/markdown/CodeBlock";
import { boundedHighlight } from "../components/markdown/markdownPipeline";
import { renderQueue } from "../components/markdown/renderQueue";

/** The answer rendered whole, in one go, by the Markdown component with the renderer's settings
 *  (its highlighter, bounded in size, included): what the worker's trees, turned into elements,
 *  must equal. */
export function referenceMarkup(text: string): string {
  return renderToStaticMarkup(
    <Markdown
      remarkPlugins={[remarkGfm]}
      rehypePlugins={[boundedHighlight]}
      components={{ pre: CodeBlock, a: AnswerLink } satisfies Components}
    >
      {text}
    </Markdown>,
  );
}

/** A rendered answer as a tree to compare (with isEqualNode): text joined, styles written one way,
 *  without the mark of an answer still growing. */
export function comparable(element: Element): Element {
  const copy = element.cloneNode(true) as Element;
  copy.removeAttribute("data-answer-pending");
  copy.normalize();
  for (const styled of copy.querySelectorAll<HTMLElement>("[style]")) styled.setAttribute("style", styled.style.cssText);
  return copy;
}

/** Waits until every answer on the page has been through the renderer's worker and shown. */
export async function settleAnswers() {
  for (let quiet = 0; quiet < 2; ) {
    await act(() => (vi.isFakeTimers() ? vi.advanceTimersByTimeAsync(1) : new Promise((resolve) => setTimeout(resolve, 0))));
    quiet = renderQueue().idle ? quiet + 1 : 0;
  }
}
