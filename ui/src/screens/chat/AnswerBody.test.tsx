import { act, render } from "@testing-library/react";
import { AnswerBody } from "./AnswerBody";

beforeAll(async () => {
  await import("../../components/markdown/MarkdownRenderer");
}, 30_000);

// An observer the test moves by hand: `enter()` tells every watched element it came near.
const observers: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
class FakeObserver {
  private entry: { callback: IntersectionObserverCallback; targets: Element[] };
  constructor(callback: IntersectionObserverCallback) {
    this.entry = { callback, targets: [] };
    observers.push(this.entry);
  }
  observe(target: Element) {
    this.entry.targets.push(target);
  }
  disconnect() {
    this.entry.targets = [];
  }
}
function report(isIntersecting: boolean) {
  for (const o of [...observers]) {
    const entries = o.targets.map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    if (entries.length > 0) o.callback(entries, {} as IntersectionObserver);
  }
}
const enter = () => report(true);
const leave = () => report(false);

const TEXT = "## Título\n\n```python\nx = 1\n```\n";

describe("AnswerBody", () => {
  beforeEach(() => {
    observers.length = 0;
    vi.stubGlobal("IntersectionObserver", FakeObserver);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("shows an answer of an opened conversation as text until it comes near, then as Markdown", async () => {
    const { container, findByRole } = render(
      <ul>
        <li>
          <AnswerBody content={TEXT} pending={false} />
        </li>
      </ul>,
    );
    expect(container.querySelector("h2, pre")).toBeNull();
    expect(container).toHaveTextContent("## Título");
    // the row is what is watched
    expect(observers[0].targets[0].tagName).toBe("LI");
    act(enter);
    expect(await findByRole("heading", { name: "Título" })).toBeInTheDocument();
    expect(container.querySelector("pre > code [class^='hljs-']")).not.toBeNull();
  });

  it.each([
    ["a streaming answer, and keeps it so when it ends", { pending: true }],
    ["an opened conversation's last answer, in view as it opens", { pending: false, last: true }],
  ])("renders as Markdown at once %s", async (_, props) => {
    const { findByRole, rerender, container } = render(<AnswerBody content={TEXT} {...props} />);
    expect(await findByRole("heading", { name: "Título" })).toBeInTheDocument();
    rerender(<AnswerBody content={TEXT} pending={false} />);
    expect(container.querySelector("h2")).not.toBeNull();
  });

  it("goes back to its text far from the visible part, and is Markdown again when it comes near", async () => {
    const { container, findByRole } = render(
      <ul>
        <li>
          <AnswerBody content={TEXT} pending={false} last />
        </li>
      </ul>,
    );
    expect(await findByRole("heading", { name: "Título" })).toBeInTheDocument();
    act(leave);
    expect(container.querySelector("h2, pre")).toBeNull();
    expect(container).toHaveTextContent("## Título");
    act(enter);
    expect(await findByRole("heading", { name: "Título" })).toBeInTheDocument();
  });

  it("keeps a streaming answer rendered wherever it is", async () => {
    const { container, findByRole } = render(<AnswerBody content={TEXT} pending />);
    expect(await findByRole("heading", { name: "Título" })).toBeInTheDocument();
    act(leave);
    expect(container.querySelector("h2")).not.toBeNull();
  });
});
