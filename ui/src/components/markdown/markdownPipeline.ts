import type { Element, Nodes, Root } from "hast";
import type { Root as SyntaxRoot } from "mdast";
import type { VFile } from "vfile";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

/**
 * The longest code block that gets colours, in characters. Highlighting is fast on ordinary code
 * but some grammars take time that grows faster than the text on long runs of identifiers; past
 * this size a block shows as an unknown language does: the class "hljs" and plain text.
 */
export const HIGHLIGHT_MAX = 5_000;

const highlight = rehypeHighlight();

function codeLength(node: Element): number {
  let length = 0;
  const walk = (n: Nodes) => {
    if (n.type === "text") length += n.value.length;
    else if ("children" in n) for (const child of n.children) walk(child);
  };
  walk(node);
  return length;
}

/** The highlighter as a rehype plugin, for blocks up to HIGHLIGHT_MAX: longer ones are handed
 *  to it empty, so they still get its class, and given their text back afterwards. */
export function boundedHighlight() {
  return (tree: Root, file: VFile) => {
    const held: [Element, Element["children"]][] = [];
    const visit = (node: Root | Element) => {
      for (const child of node.children) {
        if (child.type !== "element") continue;
        if (node.type === "element" && node.tagName === "pre" && child.tagName === "code" && codeLength(child) > HIGHLIGHT_MAX) {
          held.push([child, child.children]);
          child.children = [];
        } else {
          visit(child);
        }
      }
    };
    visit(tree);
    highlight(tree, file);
    for (const [code, children] of held) code.children = children;
  };
}

// The same steps, in the same order, that the page's Markdown component runs: GitHub-flavoured
// Markdown, HTML kept as raw nodes (turned into text below), highlighting.
const highlighted = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true }).use(boundedHighlight);
const plain = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

/** The Markdown syntax tree of `text`, before it becomes the HTML tree that `htmlTree` makes of
 *  it: parsed once, it serves both the splitter and the render. */
export function markdownSyntax(text: string): SyntaxRoot {
  return plain.parse(text);
}

/**
 * The syntax tree an answer's Markdown renders to, ready to become elements: HTML written in the
 * answer is text, link and image addresses with an unsafe scheme are emptied, code blocks are
 * highlighted when `withColours` (up to HIGHLIGHT_MAX), and source positions are dropped. Runs in
 * the renderer's worker; its cost is the parser's and the highlighter's, which no one bounds.
 */
export function markdownTree(text: string, withColours = true): Root {
  return htmlTree(markdownSyntax(text), withColours);
}

/** `markdownTree` from a text's Markdown syntax tree, or from some of its top-level blocks. */
export function htmlTree(syntax: SyntaxRoot, withColours = true): Root {
  const tree = (withColours ? highlighted : plain).runSync(syntax) as Root;
  settle(tree);
  return tree;
}

function settle(node: Root | Element) {
  delete node.position;
  const children = node.children;
  for (let i = 0; i < children.length; i++) {
    const child = children[i] as Nodes;
    if (child.type === "raw") {
      children[i] = { type: "text", value: child.value };
      continue;
    }
    delete child.position;
    if (child.type !== "element") continue;
    for (const key in urlAttributes) {
      const tags = urlAttributes[key];
      if (Object.hasOwn(child.properties, key) && (tags === null || tags.includes(child.tagName))) {
        child.properties[key] = defaultUrlTransform(String(child.properties[key] || ""));
      }
    }
    settle(child);
  }
}
