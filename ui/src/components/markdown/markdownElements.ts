import type { Root } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { AnswerLink } from "./AnswerLink";
import { CodeBlock } from "./CodeBlock";

/** An answer's syntax tree as elements: code blocks with a copy button, links only to the web and
 *  to mail. Linear in the tree, so it runs on the page's thread. */
export function markdownElements(tree: Root): ReactNode {
  return toJsxRuntime(tree, {
    Fragment,
    jsx,
    jsxs,
    components: { pre: CodeBlock, a: AnswerLink },
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  });
}
