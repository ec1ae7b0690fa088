import type { ComponentPropsWithoutRef } from "react";
import type { ExtraProps } from "react-markdown";
import { answerLinkTarget } from "./answerLinks";

type Props = ComponentPropsWithoutRef<"a"> & ExtraProps & { "data-footnote-ref"?: unknown; "data-footnote-backref"?: unknown };

/**
 * A link in an answer: kept only when it leads to the web or to mail (answerLinkTarget), with
 * its real target shown on hover; any other address leaves just the link's text. The renderer's
 * own links between a footnote and its reference stay, as they only move within the page.
 */
export function AnswerLink(props: Props) {
  const { node, href, title, children, ...attributes } = props;
  void node;
  void title;
  const footnote = props["data-footnote-ref"] !== undefined || props["data-footnote-backref"] !== undefined;
  if (footnote && href?.startsWith("#")) {
    return (
      <a href={href} {...attributes}>
        {children}
      </a>
    );
  }
  const target = answerLinkTarget(href);
  if (target === null) return <>{children}</>;
  return (
    <a {...attributes} href={target} title={target}>
      {children}
    </a>
  );
}
