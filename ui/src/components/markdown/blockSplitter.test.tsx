// @vitest-environment node
// Pure markup comparisons, so no DOM is needed; every prefix of several long answers.
import { referenceMarkup as oneShot } from "../../testing/markdownReference";
import { BlockSplitter } from "./blockSplitter";
import { ALL } from "./fixtures/answers";

describe("rendering a streamed answer block by block", () => {
  // Every prefix, as a stream would deliver it one character at a time: the finished blocks and
  // the tail, rendered apart and joined, must give exactly the markup of the whole prefix.
  it.each(Object.entries(ALL))("matches a one-shot render at every prefix of %s", { timeout: 300_000 }, (_, answer) => {
    const splitter = new BlockSplitter();
    const rendered = new Map<string, string>();
    const piece = (text: string) => {
      let markup = rendered.get(text);
      if (markup === undefined) rendered.set(text, (markup = oneShot(text)));
      return markup;
    };
    let cuts = 0;
    for (let n = 0; n <= answer.length; n++) {
      const prefix = answer.slice(0, n);
      const split = splitter.update(prefix);
      cuts = Math.max(cuts, split.blocks.length);
      const parts = [...split.blocks, split.tail].filter((t) => t !== "").map(piece);
      expect(parts.join("\n"), `prefix of ${n} characters`).toBe(oneShot(prefix));
    }
    expect(cuts, "the answer was actually cut into blocks").toBeGreaterThan(0);
  });

  // The cut was made at the last line feed before the last block, which with carriage returns
  // for line ends lay inside the block before it; a block was closed by a line that was still
  // growing; and a block that interrupted a paragraph was parsed alone.
  it.each([
    ["a paragraph over both kinds of line end", "um\ndois\rtrês\r\rquatro"],
    ["a paragraph after a thematic break", "* * *\n\u202e\ntexto\r\r\r|fim"],
    // Each line below is for a moment a block of its own ("-", "#", "___") and then a lazy
    // continuation of the quote or list above it.
    ["a quote continued by a line that began as a list", "> citação\n-x\n\nfim"],
    ["a list continued by a line that began as a heading", "- item\n#x\n\nfim"],
    ["a quote continued by a line that began as a thematic break", ">```__``\r\n______~* * *"],
    ["a list continued, past a blank line, by a line that began as a paragraph", "1. um\n\n2. dois\n\nfim"],
    // A list item that interrupts a paragraph may not open a list starting at 2 on its line.
    ["a list right after a paragraph", "texto\n+ 2) > x\n\nfim"],
    // The open fence or comment keeps the blank lines up to where its list item ends.
    ["a code fence left open in a list item", "1. ~~~\n   código\n\n\nfora\n\nfim"],
    ["an HTML comment left open in a list item", "+ <!-- nota\n\n\nfora\n\nfim"],
  ])("matches a one-shot render at every prefix of %s", (_, answer) => {
    const splitter = new BlockSplitter();
    for (let n = 0; n <= answer.length; n++) {
      const prefix = answer.slice(0, n);
      const split = splitter.update(prefix);
      const parts = [...split.blocks, split.tail].filter((t) => t !== "").map(oneShot);
      expect(parts.join("\n"), `prefix of ${n} characters`).toBe(oneShot(prefix));
    }
  });

  it("cuts right before a code fence or a heading that follows a paragraph, but not before a list", () => {
    expect(new BlockSplitter().update("Veja:\n```py\nx = 1\n").tail).toBe("```py\nx = 1\n");
    expect(new BlockSplitter().update("Veja:\n# Título\n").tail).toBe("# Título\n");
    expect(new BlockSplitter().update("Veja:\n- item\n").tail).toBe("Veja:\n- item\n");
  });

  it("gives up cutting, for good, once a text uses definitions or footnotes", () => {
    const splitter = new BlockSplitter();
    expect(splitter.update("a\n\nb\n\nc").whole).toBe(false);
    expect(splitter.update("a\n\nb\n\nc\n\n[x]: /u").whole).toBe(true);
    expect(splitter.update("a\n\nb\n\nc\n\n[x]: /u\n\nd")).toEqual({ blocks: [], tail: "a\n\nb\n\nc\n\n[x]: /u\n\nd", whole: true });
    expect(splitter.update("outra resposta\n\nx").whole).toBe(false);
  });

  it("keeps finished blocks as they were and starts afresh for a text that is not a continuation", () => {
    const splitter = new BlockSplitter();
    const first = splitter.update("# a\n\nb\n\nc");
    expect(first.blocks).toEqual(["# a\n\n"]);
    expect(first.tail).toBe("b\n\nc");
    expect(splitter.update("# a\n\nb\n\nc d").blocks).toBe(first.blocks);
    expect(splitter.update("x")).toEqual({ blocks: [], tail: "x", whole: false });
  });

});
