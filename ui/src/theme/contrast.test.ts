// @vitest-environment node
/// <reference types="node" />
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { AA_CONTRAST, contrast, hex, MINIMUM_CONTRAST, pairContrast, readTokens, TEXT_PAIRS } from "./contrast";

// Read from the file itself: the test run turns every style sheet it imports into nothing.
const tokens = readTokens(readFileSync(new URL("./tokens.css", import.meta.url), "utf8"));

describe("theme contrast", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#777777", "#ffffff", 4.48],
    ["#262624", "#262624", 1],
  ])("computes WCAG 2.1 contrast: %s on %s is %s:1", (a, b, ratio) => {
    expect(contrast(hex(a), hex(b))).toBeCloseTo(ratio, 2);
  });

  it("reads every colour token of the theme", () => {
    expect(Object.keys(tokens).sort()).toEqual(
      ["bg", "border", "cyan", "cyan-light", "danger", "ink", "muted", "ok", "surface1", "surface2"].sort(),
    );
  });

  it("composes a translucent layer over its surface before judging the text", () => {
    const error = TEXT_PAIRS.find((p) => p.where === "error box")!;
    const flat = contrast(tokens.danger, tokens.bg);
    expect(pairContrast(tokens, error)).toBeLessThan(flat);
  });

  it(`draws no text pair below ${MINIMUM_CONTRAST}:1`, () => {
    const low = TEXT_PAIRS.map((pair) => ({ where: pair.where, ratio: pairContrast(tokens, pair) })).filter(
      (p) => p.ratio < MINIMUM_CONTRAST,
    );
    expect(low).toEqual([]);
  });

  it(`keeps body text and labels at AA (${AA_CONTRAST}:1)`, () => {
    for (const where of ["body text, headings", "labels, idle rail icons, placeholders", "links in answers"]) {
      const pair = TEXT_PAIRS.find((p) => p.where === where)!;
      expect(pairContrast(tokens, pair), where).toBeGreaterThanOrEqual(AA_CONTRAST);
    }
  });
});
