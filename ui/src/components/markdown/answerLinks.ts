// The fields a mail link may fill in; anything else (attach=, to= and the rest a mail program
// may honour) is dropped.
const MAIL_FIELDS = new Set(["subject", "body", "cc", "bcc"]);

/**
 * Where a link in an answer may lead, or null when it is no link at all: only absolute http and
 * https addresses with a host, and mail addresses with their subject, body, cc and bcc fields.
 * A relative address would lead the window itself away from the program (to one of its own
 * files, or a reload that loses the open conversation), so it shows as plain text.
 */
export function answerLinkTarget(href: string | undefined): string | null {
  if (!href) return null;
  if (/^https?:\/\/[^/?#\\\s]/i.test(href)) return href;
  if (!/^mailto:/i.test(href)) return null;
  const withoutFragment = href.split("#")[0];
  const question = withoutFragment.indexOf("?");
  if (question === -1) return withoutFragment;
  const kept = withoutFragment
    .slice(question + 1)
    .split("&")
    .filter((field) => MAIL_FIELDS.has(field.split("=")[0].toLowerCase()));
  return withoutFragment.slice(0, question) + (kept.length > 0 ? "?" + kept.join("&") : "");
}
