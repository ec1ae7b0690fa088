// @vitest-environment node
import { ALL } from "./fixtures/answers";
import { GrowingLimitCheck, MARKDOWN_LIMITS, markdownPastLimit } from "./markdownLimits";

const table = (columns: number, rows: number) =>
  "|" + " a |".repeat(columns) + "\n|" + "---|".repeat(columns) + "\n" + "| x |\n".repeat(rows);
// Each level of a list nested by indentation takes two more columns.
const indentedList = (levels: number) =>
  Array.from({ length: levels }, (_, i) => " ".repeat(2 * i) + "- item\n").join("");
// What the parser pairs by looking back: openers and closers that never match.
const unmatched = (count: number) => "*a_ ".repeat(count);

const refused: [string, string, string][] = [
    ["20,000 block quote markers on one line", ">".repeat(20_000) + " x", "depth"],
    ["block quotes one past the limit", "> ".repeat(MARKDOWN_LIMITS.depth + 1) + "x", "depth"],
    ["lists opened on one line", "- ".repeat(MARKDOWN_LIMITS.depth + 1) + "x", "depth"],
    ["ordered lists opened on one line", "1. ".repeat(MARKDOWN_LIMITS.depth + 1) + "x", "depth"],
    ["quotes and lists mixed", "> - ".repeat(MARKDOWN_LIMITS.depth / 2 + 1) + "x", "depth"],
    ["a list nested by indentation", indentedList(MARKDOWN_LIMITS.depth + 2), "depth"],
    ["quotes after a lone carriage return", "x\r" + ">".repeat(1000) + " x", "depth"],
    ["1,000 header columns over 1,000 rows", table(1000, 1000), "tableCells"],
    ["a table one row past the cells", table(50, MARKDOWN_LIMITS.tableCells / 50), "tableCells"],
    ["a table in a block quote", "> " + table(100, 100).replaceAll("\n", "\n> "), "tableCells"],
    ["one character too many", "a".repeat(MARKDOWN_LIMITS.length + 1), "length"],
    ["emphasis nested thousands deep", "*a ".repeat(2000) + "b" + " a*".repeat(2000), "inlineWork"],
    ["thousands of unmatched delimiters", unmatched(1100), "inlineWork"],
    ["nested link brackets", "[".repeat(1500) + "a" + "](x)".repeat(1500), "inlineWork"],
    // A fence the parser closes (with its list item, or inside an HTML block) hides nothing.
    ["delimiters after a fence inside a list item", "- a\n\n  ```\n" + unmatched(1100), "inlineWork"],
    ["delimiters after a fence inside an HTML comment", "<!--\n\n```\n-->\n" + unmatched(1100), "inlineWork"],
    ["delimiters after a fence inside an HTML block", "<div>\n```\n\n" + unmatched(1100), "inlineWork"],
    // A footnote definition opens a container, as a list item does.
    ["lists in a footnote definition", "[^a]: " + "- ".repeat(10_000) + "x\n\nnota[^a]", "depth"],
    ["block quotes in a footnote definition", "[^a]: " + ">".repeat(20_000) + " x\n\nnota[^a]", "depth"],
    ["footnote definitions in a quote", "> [^a]: ".repeat(MARKDOWN_LIMITS.depth / 2 + 1) + "x", "depth"],
    // The parser looks back over an address's trailing punctuation for every character of it.
    ["a bare address ending in dots", "www.a.com/" + ".".repeat(20_000) + "x", "inlineWork"],
    ["an address ending in exclamation marks", "http://a.com/" + "!".repeat(20_000), "inlineWork"],
    ["an address ending in question marks", "https://a.com/" + "?".repeat(20_000), "inlineWork"],
    // An inline HTML opener with no end scans to the end of its paragraph.
    ["unclosed processing instructions", "x " + "a <? ".repeat(4000), "inlineWork"],
    ["unclosed comments", "x " + "a <!-- ".repeat(4000), "inlineWork"],
    ["unclosed declarations", "x " + "a <!X ".repeat(4000), "inlineWork"],
    ["one unclosed opener a line", "x\n" + "a <?\n".repeat(4000), "inlineWork"],
];

const allowed: [string, string][] = [
    ...Object.entries(ALL),
    ["block quotes at the limit", "> ".repeat(MARKDOWN_LIMITS.depth) + "x"],
    ["a list nested to the limit by indentation", indentedList(MARKDOWN_LIMITS.depth - 8)],
    ["a long thematic break of spaced dashes", "- ".repeat(200) + "\n\n* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *"],
    ["a table at the limit", table(50, MARKDOWN_LIMITS.tableCells / 50 - 1)],
    ["many small tables", (table(5, 20) + "\n").repeat(40)],
    ["the longest answer", "a".repeat(MARKDOWN_LIMITS.length)],
    // Code in a top-level fence is code, however many stars and brackets it holds.
    ["a long code block", "```cpp\n" + "int *p = a[i] * b[j]; // x_y *z*\n".repeat(2000) + "```\n\nfim"],
    ["deeply indented code", "```\n" + " ".repeat(200) + "- x\n" + "> ".repeat(100) + "\n```"],
    ["snake_case everywhere", "uma_variavel_comprida ".repeat(4000)],
    ["a footnote", "Uma frase com nota[^1].\n\n[^1]: - a nota\n  - em lista"],
    ["many addresses", "Veja https://velunor.com.br/ajuda?x=1. e www.velunor.com.br, ou http://a.b/c!\n".repeat(300)],
    ["comparisons in prose", "Se a < b e b < c, então a < c.\n\n".repeat(500)],
];

describe("the limits checked before an answer is parsed", () => {
  it.each(refused)("refuses %s (%s)", (_, text, limit) => {
    expect(markdownPastLimit(text)).toBe(limit);
  });

  it.each(allowed)("lets %s through", (_, text) => {
    expect(markdownPastLimit(text)).toBeNull();
  });
});

describe("the limits of a growing answer", () => {
  // Piece sizes that cut lines, carriage return and line feed pairs, and fences anywhere.
  const growing = (text: string, step: number) =>
    Array.from({ length: Math.ceil(text.length / step) }, (_, i) => text.slice(0, (i + 1) * step));

  it.each([...refused, ...allowed].map(([name, text]) => [name, text] as const))(
    "are those of each whole prefix: %s",
    (_, text) => {
      // Small pieces over the text's start, where every kind of line has begun; large ones over all of it.
      for (const [step, length] of [[1, 600], [7, 4000], [997, text.length]]) {
        const prefixes = growing(text.slice(0, length), step);
        const check = new GrowingLimitCheck();
        for (const prefix of prefixes) expect(check.check(prefix), `${prefix.length} characters`).toBe(markdownPastLimit(prefix));
      }
    },
  );

  it("reads a line ended by a carriage return again once its line feed comes", () => {
    const check = new GrowingLimitCheck();
    const text = "| a | b |\r\n|---|---|\r\n" + "| x | y |\r\n".repeat(MARKDOWN_LIMITS.tableCells / 2);
    for (let end = 1; end <= text.length; end++) check.check(text.slice(0, end));
    expect(check.check(text)).toBe("tableCells");
    expect(check.check(text.slice(0, 40))).toBeNull();
  });
});
