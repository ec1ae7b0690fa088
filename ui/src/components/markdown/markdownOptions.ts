import type { Components } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import { AnswerLink } from "./AnswerLink";
import { CodeBlock } from "./CodeBlock";

// The renderer attaches its plugins again on every render, and the highlighter builds itself,
// with every language it knows, each time it is attached: that was nine tenths of the cost of a
// streamed token. Built once here, every render shares it.
const highlight = rehypeHighlight();
const rehypeHighlightShared = () => highlight;

/** The renderer's settings: GitHub-flavoured Markdown, highlighted code blocks with a copy
 *  button, links only to the web and to mail (with their target shown on hover), and otherwise
 *  the renderer's own defaults (HTML shown as text, unsafe addresses emptied). */
export const MARKDOWN_OPTIONS = {
  remarkPlugins: [remarkGfm],
  rehypePlugins: [rehypeHighlightShared],
  components: { pre: CodeBlock, a: AnswerLink } satisfies Components,
};

/** The same without highlighting: for a code block that is still being written, whose colours
 *  would be worked out again for every new piece of it. */
export const MARKDOWN_OPTIONS_UNHIGHLIGHTED = { ...MARKDOWN_OPTIONS, rehypePlugins: [] };
