import type { Components } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import { CodeBlock } from "./CodeBlock";

/** The renderer's settings: GitHub-flavoured Markdown, highlighted code blocks with a copy
 *  button, and otherwise the renderer's own defaults (HTML shown as text, unsafe addresses
 *  emptied). */
export const MARKDOWN_OPTIONS = {
  remarkPlugins: [remarkGfm],
  rehypePlugins: [rehypeHighlight],
  components: { pre: CodeBlock } satisfies Components,
};
