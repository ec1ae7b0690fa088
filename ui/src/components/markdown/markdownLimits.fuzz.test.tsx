// @vitest-environment node
// The Markdown guard against generated answers: whatever it lets through, the real parser builds
// no deeper containers and no more table cells than the limits, the renderer renders without
// throwing, and rendering block by block while the answer grows still equals a whole render.
//
// It runs in the page's tests for a few answers from a fixed seed, and as the fuzz target
// `fuzz.markdown_guard` (tests/fuzz/) for VELUNOR_FUZZ_SECONDS from a new seed each time. A
// failure names the seed and prints the whole answer; the answer then belongs in the guard's,
// the renderer's or the splitter's tests as a case of its own.
import { renderToStaticMarkup } from "react-dom/server";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { BlockSplitter } from "./blockSplitter";
import { MARKDOWN_LIMITS, markdownPastLimit } from "./markdownLimits";
import { referenceMarkup } from "../../testing/markdownReference";
import { markdownElements } from "./markdownElements";
import { markdownTree } from "./markdownPipeline";

// Vitest hands the process's environment to import.meta.env.
const SECONDS = Number(import.meta.env.VELUNOR_FUZZ_SECONDS ?? 0);
const SEED = Number(import.meta.env.VELUNOR_FUZZ_SEED ?? (SECONDS > 0 ? Date.now() % 2 ** 31 : 1));

// mulberry32: small, seeded, good enough to spread the cases.
function random(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces chosen for what changes the block structure, the tables and the inline pairing.
const TOKENS = [
  "> ", ">", "- ", "* ", "+ ", "1. ", "2) ", " ", "  ", "    ", "\t", "\n", "\n", "\n\n", "\r", "\r\n",
  "|", " a |", "|---", ":-:|", "---", "***", "* * *", "```", "~~~", "```js", "*", "**", "_", "__", "~", "~~",
  "[", "]", "](https://a.b)", "![", "`", "``", "<div>", "<!--", "-->", "a", "palavra ", "x_y", "[^1]",
  "\n[^1]: nota", "\n[r]: /u", "&amp;", "# ", "\n===", "https://a.b", "www.a.b", "\\", "\u202e", "\x1b",
  // Footnote definitions hold blocks; bare addresses and inline HTML openers scan ahead or back.
  "[^a]: ", "\n[^a]: ", "[^a]", "www.a.com/", "http://a.com/", ".", "!", "?", "<?", "<!X", "<", "<a ",
];

function generate(next: () => number): string {
  const pick = <T,>(items: readonly T[]) => items[Math.floor(next() * items.length)];
  const pieces: string[] = [];
  const count = 1 + Math.floor(next() * 40);
  for (let i = 0; i < count; i++) {
    const roll = next();
    if (roll < 0.03) {
      // A table near the cell limit, often in a container.
      const width = 1 + Math.floor(next() * 120);
      const rows = Math.floor(next() * 90);
      const prefix = pick(["", "> ", "  ", "- "]);
      pieces.push(`\n${prefix}|${" a |".repeat(width)}\n${prefix}|${"---|".repeat(width)}\n${`${prefix}| x |\n`.repeat(rows)}`);
    } else if (roll < 0.07) {
      // A list nested by indentation, around the depth limit.
      const levels = Math.floor(next() * (MARKDOWN_LIMITS.depth + 8));
      const step = pick(["  ", "   ", "\t", " > "]);
      for (let level = 0; level < levels; level++) pieces.push(`${step.repeat(level)}${pick(["- ", "1. ", "> "])}x\n`);
    } else if (roll < 0.22) {
      // A burst of one piece, long enough to reach a limit.
      pieces.push(pick(TOKENS).repeat(1 + Math.floor(next() * (MARKDOWN_LIMITS.depth + 10))));
    } else {
      pieces.push(pick(TOKENS));
    }
  }
  return pieces.join("");
}

interface MdNode {
  type: string;
  children?: MdNode[];
  align?: unknown[];
}

const parser = unified().use(remarkParse).use(remarkGfm);

/** The deepest nesting of block quotes and list items, and the cells the tables render. */
function measure(text: string) {
  let depth = 0;
  let cells = 0;
  const walk = (node: MdNode, containers: number) => {
    const container = node.type === "blockquote" || node.type === "listItem" || node.type === "footnoteDefinition";
    const inside = containers + (container ? 1 : 0);
    depth = Math.max(depth, inside);
    // Every row is padded (or cut) to the delimiter row's width.
    if (node.type === "table") cells += (node.align?.length ?? 0) * (node.children?.length ?? 0);
    for (const child of node.children ?? []) walk(child, inside);
  };
  walk(parser.parse(text) as MdNode, 0);
  return { depth, cells };
}

// React's server rendering puts a preload hint for each image at the front of what it renders,
// once per render: hints, not the answer's markup, so they are left out of the comparison.
const withoutHints = (markup: string) => markup.replace(/<link rel="preload" as="image"[^>]*\/>/g, "");
const oneShot = (text: string) => withoutHints(referenceMarkup(text));
// What the page shows: the worker's tree turned into elements.
const worked = (text: string) => withoutHints(renderToStaticMarkup(<>{markdownElements(markdownTree(text))}</>));

function check(text: string, next: () => number) {
  if (markdownPastLimit(text) !== null) return;
  const { depth, cells } = measure(text);
  expect(depth).toBeLessThanOrEqual(MARKDOWN_LIMITS.depth);
  expect(cells).toBeLessThanOrEqual(MARKDOWN_LIMITS.tableCells);
  const whole = oneShot(text);
  expect(worked(text), "the worker's tree").toBe(whole);
  // Big tables take most of the time a render takes; the block splitter has nothing to do with
  // them, so their answers are streamed only now and then.
  if (cells > 500 && next() < 0.9) return;
  // A few prefixes in growing order, as a stream delivers them.
  const splitter = new BlockSplitter();
  const cuts = [...Array.from({ length: 3 }, () => Math.floor(next() * text.length)), text.length].sort((a, b) => a - b);
  for (const cut of cuts) {
    const prefix = text.slice(0, cut);
    const split = splitter.update(prefix);
    const pieces = [...split.blocks, split.tail].filter((t) => t !== "").map(oneShot);
    expect(pieces.join("\n"), `prefix of ${cut} characters`).toBe(cut === text.length ? whole : oneShot(prefix));
  }
}

describe("the Markdown guard against generated answers", () => {
  it(`holds for ${SECONDS > 0 ? `${SECONDS} s` : "60 answers"} from seed ${SEED}`, { timeout: (SECONDS + 120) * 1000 }, () => {
    const next = random(SEED);
    const stop = Date.now() + SECONDS * 1000;
    let accepted = 0;
    let refused = 0;
    for (let i = 0; SECONDS > 0 ? Date.now() < stop : i < 60; i++) {
      const text = generate(next);
      try {
        if (markdownPastLimit(text) === null) accepted++;
        else refused++;
        check(text, next);
      } catch (failure) {
        throw new Error(`answer ${i} of seed ${SEED} (VELUNOR_FUZZ_SEED=${SEED}): ${JSON.stringify(text)}`, { cause: failure });
      }
    }
    // The generator must reach both sides of the limits, or the run proves nothing.
    expect(accepted).toBeGreaterThan(0);
    expect(refused).toBeGreaterThan(0);
    console.log(`markdown guard: ${accepted} answers let through, ${refused} refused (seed ${SEED})`);
  });
});
