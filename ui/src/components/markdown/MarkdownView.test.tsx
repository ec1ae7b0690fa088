import { render, screen } from "@testing-library/react";
import { MarkdownView, preloadMarkdown } from "./MarkdownView";

// A renderer that fails on one answer the way the real one failed on 20,000 block quotes.
vi.mock("./MarkdownRenderer", () => ({
  MarkdownRenderer: ({ children }: { children: string }) => {
    if (children.includes("💥")) throw new RangeError("Maximum call stack size exceeded");
    return <p data-testid="rendered">{children}</p>;
  },
  warmUp: () => {},
  renderAhead: () => {},
}));

describe("MarkdownView", () => {
  beforeAll(() => preloadMarkdown());

  it("renders an answer in its first render once the renderer has loaded, with no plain text first", () => {
    render(<MarkdownView>já carregado</MarkdownView>);
    expect(screen.getByTestId("rendered")).toHaveTextContent("já carregado");
  });

  it("shows an answer the renderer fails on as plain text, and the answers around it as they were", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ul>
        <li>
          <MarkdownView>primeira</MarkdownView>
        </li>
        <li data-testid="bad">
          <MarkdownView>{"💥 ruim"}</MarkdownView>
        </li>
        <li>
          <MarkdownView>terceira</MarkdownView>
        </li>
      </ul>,
    );
    expect(await screen.findAllByTestId("rendered")).toHaveLength(2);
    expect(screen.getByTestId("bad")).toHaveTextContent("💥 ruim");
  });

  it("keeps a failed answer plain while it grows, and gives the next answer its own chance", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { rerender, container } = render(<MarkdownView>{"💥"}</MarkdownView>);
    rerender(<MarkdownView>{"💥 e mais"}</MarkdownView>);
    expect(container).toHaveTextContent("💥 e mais");
    expect(screen.queryByTestId("rendered")).toBeNull();

    rerender(<MarkdownView>outra resposta</MarkdownView>);
    expect(await screen.findByTestId("rendered")).toHaveTextContent("outra resposta");
  });
});
