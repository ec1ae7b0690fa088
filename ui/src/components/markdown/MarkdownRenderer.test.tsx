import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeBridge } from "../../testing/fakeBridge";
import { comparable, referenceMarkup, settleAnswers } from "../../testing/markdownReference";
import { InlineRenderWorker } from "../../testing/inlineRenderWorker";
import { ALL } from "./fixtures/answers";
import { HIGHLIGHT_MAX } from "./markdownPipeline";
import { renderBudget, renderQueue, setRenderWorker } from "./renderQueue";
import { isOpenFence } from "./blockSplitter";
import { MarkdownRenderer, renderAhead, warmUp } from "./MarkdownRenderer";


describe("MarkdownRenderer", () => {
  it("shows HTML written in the answer as text, never as elements", async () => {
    const { container } = render(<MarkdownRenderer>{'<script>alert("x")</script>\n\noi <b>forte</b>'}</MarkdownRenderer>);
    await settleAnswers();
    expect(container.querySelector("script, b")).toBeNull();
    expect(container).toHaveTextContent('<script>alert("x")</script>');
    expect(container).toHaveTextContent("oi <b>forte</b>");
  });

  it.each([
    ["https://velunor.com.br/a", "https://velunor.com.br/a"],
    ["HTTP://velunor.com.br", "HTTP://velunor.com.br"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    // Only the fields a message is written with pass; a file to attach does not.
    ["mailto:a@b.c?subject=Oi&attach=/etc/passwd&body=x&CC=c@d.e&to=f@g.h", "mailto:a@b.c?subject=Oi&body=x&CC=c@d.e"],
    ["mailto:a@b.c?attach=/etc/passwd#x", "mailto:a@b.c"],
    // Anything else leads nowhere a user meant to go: it is the link's text and nothing more.
    ["/index.html", null],
    ["/assets/velunor-logo.png", null],
    ["relativo", null],
    ["#secao", null],
    ["//outro.host/x", null],
    ["https:sem-barras", null],
    ["javascript:alert(1)", null],
    ["JAVASCRIPT:alert(1)", null],
    ["data:text/html,x", null],
    ["file:///etc/passwd", null],
    ["tel:+5511999999999", null],
  ])("a link to %s leads to %s, its target shown on hover", async (href, target) => {
    const { container } = render(<MarkdownRenderer>{`antes [aqui](${href}) depois`}</MarkdownRenderer>);
    await settleAnswers();
    const link = container.querySelector("a");
    expect(container).toHaveTextContent("antes aqui depois");
    if (target === null) {
      expect(link).toBeNull();
    } else {
      expect(link?.getAttribute("href")).toBe(target);
      expect(link?.getAttribute("title")).toBe(target);
    }
  });

  it("shows the real target over a title the answer gave, and keeps the links between footnotes", async () => {
    const { container } = render(
      <MarkdownRenderer>{'[banco](https://golpe.example "https://banco.com.br") e nota[^1]\n\n[^1]: fonte'}</MarkdownRenderer>,
    );
    await settleAnswers();
    expect(container.querySelector("a[href='https://golpe.example']")?.getAttribute("title")).toBe("https://golpe.example");
    const reference = container.querySelector("a[data-footnote-ref]");
    expect(reference?.getAttribute("href")).toMatch(/^#/);
    expect(container.querySelector(`a[href='#${reference?.id}']`)).not.toBeNull();
  });

  it.each([
    ["python", true, true],
    ["py", true, true],
    ["", false, false],
    ["linguagemquenaoexiste", true, false],
    ["no-highlight", true, false],
  ])("a fence with info string %j: class hljs %s, highlighted %s", async (lang, hljs, highlighted) => {
    const { container } = render(<MarkdownRenderer>{"```" + lang + "\ndef f(x):\n    return 1\n```"}</MarkdownRenderer>);
    await settleAnswers();
    const code = container.querySelector("pre > code")!;
    expect(code.classList.contains("hljs")).toBe(hljs);
    expect(code.querySelector("[class^='hljs-']") !== null).toBe(highlighted);
    expect(code.textContent).toBe("def f(x):\n    return 1\n");
  });

  it("colours a code block up to the highlighter's size and no further, keeping its class", async () => {
    const line = "int x = 1;\n";
    const block = (n: number) => "```cpp\n" + line.repeat(n) + "```";
    const lines = Math.floor(HIGHLIGHT_MAX / line.length);
    const { container } = render(<MarkdownRenderer>{block(lines) + "\n\n" + block(lines + 1)}</MarkdownRenderer>);
    await settleAnswers();
    const [within, past] = container.querySelectorAll("pre > code");
    expect(within.querySelector("[class^='hljs-']")).not.toBeNull();
    expect(past.className).toBe("hljs language-cpp");
    expect(past.querySelector("[class^='hljs-']")).toBeNull();
    expect(past.textContent).toBe(line.repeat(lines + 1));
  });

  it("renders GitHub tables, task lists and strikethrough", async () => {
    const { container } = render(
      <MarkdownRenderer>{"| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] feito\n\n~~não~~"}</MarkdownRenderer>,
    );
    await settleAnswers();
    expect(container.querySelectorAll("td")).toHaveLength(2);
    expect(container.querySelector("input[type=checkbox]")).toBeChecked();
    expect(container.querySelector("del")).toHaveTextContent("não");
  });
});

describe("CodeBlock copy button", () => {
  it("copies the block's plain text, not its markup, and says so for 1.5 s", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge().answer("plugin:clipboard-manager|write_text", null);
    const user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    render(<MarkdownRenderer>{"```python\nprint('oi')  # sim\n```"}</MarkdownRenderer>);
    await settleAnswers();

    await user.click(screen.getByRole("button", { name: "Copiar" }));
    await act(async () => {});
    expect(bridge.argsOf("plugin:clipboard-manager|write_text")).toStrictEqual([{ text: "print('oi')  # sim\n" }]);
    expect(screen.getByRole("button", { name: "Copiado!" })).toBeInTheDocument();

    await act(async () => vi.advanceTimersByTime(1499));
    expect(screen.getByRole("button", { name: "Copiado!" })).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Copiar" })).toBeInTheDocument();
  });

  it("copies a block without the control characters and direction overrides it holds", async () => {
    const bridge = installFakeBridge().answer("plugin:clipboard-manager|write_text", null);
    const user = userEvent.setup();
    const hidden = "echo ok\x1b[201~\x07\nrm -rf ~\u202e/\u2066x\u2069\x9b\x7f\tfim\n";
    render(<MarkdownRenderer>{"```sh\n" + hidden + "```"}</MarkdownRenderer>);
    await settleAnswers();

    await user.click(screen.getByRole("button", { name: "Copiar" }));
    expect(bridge.argsOf("plugin:clipboard-manager|write_text")).toStrictEqual([{ text: "echo ok[201~\nrm -rf ~/x\tfim\n" }]);
  });

  it("copies nothing from an empty block, and a failed copy keeps the button as it was", async () => {
    const bridge = installFakeBridge().fail("plugin:clipboard-manager|write_text", "sem área de transferência");
    const user = userEvent.setup();
    render(<MarkdownRenderer>{"```\n```\n\n```\nx\n```"}</MarkdownRenderer>);
    await settleAnswers();
    const [empty, full] = screen.getAllByRole("button", { name: "Copiar" });

    await user.click(empty);
    expect(bridge.calls).toHaveLength(0);
    await user.click(full);
    expect(bridge.calls).toHaveLength(1);
    expect(screen.getAllByRole("button", { name: "Copiar" })).toHaveLength(2);
  });
});

describe("MarkdownRenderer past its limits", () => {
  it.each([
    ["20,000 block quote markers", ">".repeat(20_000) + " x"],
    ["1,000 header columns over 1,000 rows", "|" + "a|".repeat(1000) + "\n|" + "-|".repeat(1000) + "\n" + "x\n".repeat(1000)],
  ])("shows an answer of %s as the plain text it is", (_, answer) => {
    const { container } = render(<MarkdownRenderer>{answer}</MarkdownRenderer>);
    expect(container.querySelectorAll("*")).toHaveLength(1);
    expect(container.firstElementChild?.textContent).toBe(answer);
  });

  it("renders an answer as Markdown again once it is another, shorter one", async () => {
    const { container, rerender } = render(<MarkdownRenderer>{"> ".repeat(40) + "x"}</MarkdownRenderer>);
    expect(container.querySelector("blockquote")).toBeNull();
    rerender(<MarkdownRenderer>{"> citação"}</MarkdownRenderer>);
    await settleAnswers();
    expect(container.querySelector("blockquote")).toHaveTextContent("citação");
  });
});

// Colours aside: a code block still open while the answer grows has none.
function uncoloured(element: Element): Element {
  const copy = comparable(element);
  for (const span of copy.querySelectorAll("[class^='hljs-']")) span.replaceWith(...span.childNodes);
  for (const code of copy.querySelectorAll("code.hljs")) code.classList.remove("hljs");
  copy.normalize();
  return copy;
}

function reference(text: string): Element {
  const element = document.createElement("div");
  element.className = "prose-v text-[0.95rem]";
  element.innerHTML = referenceMarkup(text);
  return element;
}

describe("MarkdownRenderer while an answer streams", () => {
  it.each(Object.entries(ALL))(
    "%s: the view equals a one-shot render at every step, and exactly once the answer ends",
    { timeout: 300_000 },
    async (_, answer) => {
      const { container, rerender } = render(<MarkdownRenderer growing>{""}</MarkdownRenderer>);
      const same = (shown: Element, expected: Element, what: string) => {
        if (!shown.isEqualNode(expected)) expect(shown.outerHTML, what).toBe(expected.outerHTML);
      };
      for (let n = 0; n <= answer.length; n += 11) {
        const prefix = answer.slice(0, n);
        rerender(<MarkdownRenderer growing>{prefix}</MarkdownRenderer>);
        // An answer rendered whole while it grows is rendered at most every few frames.
        await vi.waitFor(async () => {
          await settleAnswers();
          same(uncoloured(container.firstElementChild!), uncoloured(reference(prefix)), `prefix of ${n} characters`);
        });
      }
      rerender(<MarkdownRenderer>{answer}</MarkdownRenderer>);
      await settleAnswers();
      same(comparable(container.firstElementChild!), comparable(reference(answer)), "the whole answer");
    },
  );
});

/** Has the page's worker answer as usual and note the text of each request, in order. */
function recordRequests(): string[] {
  const requests: string[] = [];
  setRenderWorker(
    () =>
      new (class extends InlineRenderWorker {
        postMessage(message: unknown) {
          requests.push((message as { request: { text: string } }).request.text);
          super.postMessage(message);
        }
      })(),
  );
  return requests;
}

describe("MarkdownRenderer at an answer's end", () => {
  it("asks the worker again only when the end looks different from the last render", async () => {
    const requests = recordRequests();
    const text = "Um **parágrafo**.\n\n```py\nx = 1\n";
    const { container, rerender } = render(<MarkdownRenderer growing>{text + "```\n"}</MarkdownRenderer>);
    await settleAnswers();
    const asked = requests.length;
    rerender(<MarkdownRenderer>{text + "```\n"}</MarkdownRenderer>);
    await settleAnswers();
    expect(requests).toHaveLength(asked);
    expect(container.querySelector("[data-answer-pending]")).toBeNull();

    // A code block still open has no colours yet: its end is rendered once more.
    rerender(<MarkdownRenderer growing>{text}</MarkdownRenderer>);
    await settleAnswers();
    rerender(<MarkdownRenderer>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(container.querySelector("pre code [class^='hljs-']")).not.toBeNull();
  });
});

describe("an answer rendered ahead", () => {
  it.each([
    ["before its component appears", true],
    ["while its component waits for it", false],
  ])("is asked of the worker once, and shows rendered once back: %s", async (_, backFirst) => {
    const requests = recordRequests();
    const text = `# Adiantada ${backFirst}\n\nCom **ênfase**.`;
    renderAhead(text);
    if (backFirst) await settleAnswers();
    const { container } = render(<MarkdownRenderer inView>{text}</MarkdownRenderer>);
    if (backFirst) expect(container.querySelector("h1")).toHaveTextContent("Adiantada");
    await settleAnswers();
    expect(comparable(container.firstElementChild!).innerHTML).toBe(referenceMarkup(text));
    expect(requests.filter((r) => r === text)).toHaveLength(1);
  });
});

describe("MarkdownRenderer past the worker's time budget", () => {
  // The worker never answers a text holding "TRAVA", as if its parser never ended.
  class Stalling extends InlineRenderWorker {
    postMessage(message: unknown) {
      const request = (message as { request: { text: string } }).request;
      requests.push(request.text);
      if (!request.text.includes("TRAVA")) super.postMessage(message);
    }
  }
  let requests: string[] = [];
  beforeEach(async () => {
    vi.useFakeTimers();
    setRenderWorker(() => new Stalling());
    // A worker that has rendered once: only a fresh one's first request gets time to compile.
    const warm = renderQueue().render({ text: "aquecer", growing: false, split: false });
    await vi.advanceTimersByTimeAsync(10);
    await warm;
    requests = [];
  });

  it("shows a block whose parse never ends as text once the budget is spent, and renders the blocks after it", async () => {
    const start = "Antes:\n\n```cpp\nTRAVA TRAVA\n";
    const { container, rerender } = render(<MarkdownRenderer growing>{start}</MarkdownRenderer>);
    await act(() => vi.advanceTimersByTimeAsync(renderBudget(start) - 10));
    expect(container.querySelector("pre")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(container).toHaveTextContent("TRAVA TRAVA");
    expect(container.querySelector(".answer-unrendered")).toBeNull();

    const text = start + "```\n\n## Depois\n\nTudo **certo**.";
    rerender(<MarkdownRenderer growing>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(container.querySelector("h2")).toHaveTextContent("Depois");
    expect(container.querySelector("strong")).toHaveTextContent("certo");
    rerender(<MarkdownRenderer>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(container.querySelector("h2")).toHaveTextContent("Depois");
    expect(container).toHaveTextContent("TRAVA TRAVA");
  });

  it("renders an answer that must be rendered whole at most every few frames while it grows", async () => {
    const { container, rerender } = render(<MarkdownRenderer growing>{"[r]: https://a.b\n\n"}</MarkdownRenderer>);
    await settleAnswers();
    let text = "[r]: https://a.b\n\n";
    for (let i = 0; i < 60; i++) {
      text += `palavra ${i} `;
      rerender(<MarkdownRenderer growing>{text}</MarkdownRenderer>);
      await act(() => vi.advanceTimersByTimeAsync(5));
    }
    // 300 ms of pieces every 5 ms: the first render and one every 100 ms at most.
    expect(requests.length).toBeLessThanOrEqual(5);
    rerender(<MarkdownRenderer>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(container).toHaveTextContent("palavra 59");
  });
});

describe("a code block still being written", () => {
  it.each([
    ["```py\nx = 1", true],
    ["   ~~~~\nx\n~~~", true],
    ["```py\nx = 1\n```", false],
    ["````\n```\n````  ", false],
    ["~~~\nx\n~~~~", false],
    ["    ```\nindented code", false],
    ["texto\n```", false],
  ])("%j is open: %s", (tail, open) => {
    expect(isOpenFence(tail)).toBe(open);
  });

  it("shows without colours while the answer grows, then as a whole render once it closes or ends", async () => {
    const text = "Veja:\n\n```python\ndef f(x):\n    return 1\n";
    const colours = (c: Element) => c.querySelector("pre > code [class^='hljs-']") !== null;
    const sameAsWhole = (t: string) => comparable(container.firstElementChild!).isEqualNode(comparable(reference(t)));
    const { container, rerender } = render(<MarkdownRenderer growing>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(colours(container)).toBe(false);
    expect(container.querySelector("pre > code")?.textContent).toBe("def f(x):\n    return 1\n");
    // The answer ends with the block still open: the final view is the whole render.
    rerender(<MarkdownRenderer>{text}</MarkdownRenderer>);
    await settleAnswers();
    expect(colours(container)).toBe(true);
    expect(sameAsWhole(text)).toBe(true);
    // Or the fence closes while it still grows.
    const closed = text + "```\n";
    rerender(<MarkdownRenderer growing>{closed}</MarkdownRenderer>);
    await settleAnswers();
    expect(colours(container)).toBe(true);
    expect(sameAsWhole(closed)).toBe(true);
  });
});

describe("the renderer's warm-up", () => {
  it("renders its sample out of sight and leaves the document as it found it", async () => {
    const { container } = render(<MarkdownRenderer>já na tela</MarkdownRenderer>);
    await settleAnswers();
    const before = document.body.innerHTML;
    const appended = vi.spyOn(document.body, "appendChild");
    let shown = "";
    const remove = Element.prototype.remove;
    vi.spyOn(Element.prototype, "remove").mockImplementation(function (this: Element) {
      if (this === appended.mock.results[0]?.value) shown = this.innerHTML;
      remove.call(this);
    });
    await warmUp();
    // The sample was rendered in full, its code highlighted, before it went.
    expect(shown).toContain("<table>");
    expect(shown).toMatch(/<code class="hljs language-python">.*hljs-keyword/s);
    expect(document.body.innerHTML).toBe(before);
    expect(container).toHaveTextContent("já na tela");
  });
});
