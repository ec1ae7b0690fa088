// WCAG 2.1 contrast of the theme's text colours against the surfaces they are drawn on. The
// values come from tokens.css itself, so a changed token is judged as it is, not as it was.

export type Rgb = readonly [number, number, number];

/** The colour tokens declared in a style sheet's text (`--color-v-NAME: #rrggbb;`), by NAME. */
export function readTokens(css: string): Record<string, Rgb> {
  const tokens: Record<string, Rgb> = {};
  for (const match of css.matchAll(/--color-v-([a-z0-9-]+):\s*#([0-9a-f]{6})\b/gi)) {
    tokens[match[1]] = hex(match[2]);
  }
  return tokens;
}

export function hex(text: string): Rgb {
  const digits = text.replace(/^#/, "");
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as unknown as Rgb;
}

/** `top` at `alpha` opacity laid over the opaque `under`, the way the page composes `bg-x/10`. */
export function over(top: Rgb, alpha: number, under: Rgb): Rgb {
  return top.map((c, i) => c * alpha + under[i] * (1 - alpha)) as unknown as Rgb;
}

function channel(value: number): number {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminance([r, g, b]: Rgb): number {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

/** From 1 (none) to 21 (black on white), whichever colour is the lighter. */
export function contrast(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

/** A colour as the page writes it: a token (or white), optionally at an opacity over another. */
export interface Paint {
  token: string;
  alpha?: number;
}

export interface TextPair {
  text: Paint;
  /** From the bottom up: the opaque surface first, then any translucent layers on it. */
  on: Paint[];
  /** Where the page draws this pair. */
  where: string;
}

function solid(tokens: Record<string, Rgb>, token: string): Rgb {
  if (token === "white") return [255, 255, 255];
  const value = tokens[token];
  if (!value) throw new Error(`no theme colour ${token}`);
  return value;
}

/** The pair's ratio with every translucent layer composed as the page composes it. */
export function pairContrast(tokens: Record<string, Rgb>, pair: TextPair): number {
  const [base, ...layers] = pair.on;
  let surface = solid(tokens, base.token);
  for (const layer of layers) surface = over(solid(tokens, layer.token), layer.alpha ?? 1, surface);
  const text = over(solid(tokens, pair.text.token), pair.text.alpha ?? 1, surface);
  return contrast(text, surface);
}

const on = (token: string, alpha?: number): Paint => ({ token, alpha });

/** Every pair of theme colours the page draws text (or a glyph standing for text) in. */
export const TEXT_PAIRS: TextPair[] = [
  { text: on("ink"), on: [on("bg")], where: "body text, headings" },
  { text: on("ink"), on: [on("surface2")], where: "sidebar, cards, dialogs" },
  { text: on("ink"), on: [on("surface1")], where: "user's message, open conversation's row" },
  { text: on("ink"), on: [on("bg"), on("danger", 0.1)], where: "home view's error notice" },
  { text: on("muted"), on: [on("bg")], where: "subtitles, quotes, placeholders in dialogs" },
  { text: on("muted"), on: [on("surface2")], where: "labels, idle rail icons, placeholders" },
  { text: on("muted"), on: [on("surface1")], where: "code block's copy button, revoked key" },
  { text: on("muted", 0.7), on: [on("surface2")], where: "governance lists' hint (70 % opacity)" },
  { text: on("cyan-light"), on: [on("bg")], where: "links in answers" },
  { text: on("cyan-light"), on: [on("surface2")], where: "cost estimate, extraction model" },
  { text: on("cyan-light"), on: [on("surface2"), on("cyan", 0.15)], where: "active rail icon, selected chips" },
  { text: on("cyan-light"), on: [on("bg"), on("cyan", 0.05)], where: "created key's heading" },
  { text: on("cyan-light"), on: [on("surface2"), on("cyan", 0.05)], where: 'governance\'s "Salvo."' },
  { text: on("cyan-light"), on: [on("bg"), on("cyan", 0.1)], where: 'first access: "Abrir o site"' },
  { text: on("white"), on: [on("cyan")], where: "primary buttons" },
  { text: on("cyan"), on: [on("bg")], where: "accent punctuation of headings (large text)" },
  { text: on("danger"), on: [on("bg"), on("danger", 0.1)], where: "error box" },
  { text: on("danger"), on: [on("surface2"), on("danger", 0.1)], where: "error box inside a card" },
  { text: on("danger"), on: [on("surface2")], where: '"confirmar?", "revogar", failed status' },
  { text: on("danger"), on: [on("surface2"), on("danger", 0.15)], where: "denied chips" },
  { text: on("ok"), on: [on("surface2")], where: "success status" },
  { text: on("ok"), on: [on("surface2"), on("ok", 0.15)], where: "active key" },
];

/** Text pairs below this are unreadable for many; the theme raises them. */
export const MINIMUM_CONTRAST = 3;
/** WCAG 2.1 AA for normal text. */
export const AA_CONTRAST = 4.5;
