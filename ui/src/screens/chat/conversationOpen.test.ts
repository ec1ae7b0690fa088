// Opening a stored conversation waits a moment for its last answer's render, never longer.
import { installFakeBridge } from "../../testing/fakeBridge";
import { renderAhead } from "../../components/markdown/MarkdownView";
import { ConversationStore } from "./conversationStore";

vi.mock("../../components/markdown/MarkdownView", () => ({ renderAhead: vi.fn() }));
const ahead = vi.mocked(renderAhead);

const DETAIL = {
  model: "m/b",
  messages: [
    { role: "assistant", content: "primeira resposta" },
    { role: "user", content: "pergunta" },
    { role: "assistant", content: "# última resposta" },
  ],
};

function opened() {
  installFakeBridge().answer("api_get", DETAIL);
  return new ConversationStore({ onUnauthorized: () => {}, onAnswered: () => {} });
}

const contents = (store: ConversationStore) => store.getState().messages.map((m) => m.content);

afterEach(() => ahead.mockReset());

describe("opening a conversation", () => {
  it("shows its messages once its last answer is rendered, and asks only for that answer", async () => {
    const store = opened();
    let shownWhileRendering: string[] | null = null;
    ahead.mockImplementation(
      () =>
        new Promise<void>((resolve) =>
          setTimeout(() => {
            shownWhileRendering = contents(store);
            resolve();
          }),
        ),
    );
    await store.open(3);
    expect(ahead.mock.calls).toEqual([["# última resposta"]]);
    expect(shownWhileRendering).toEqual([]);
    expect(contents(store)).toEqual(["primeira resposta", "pergunta", "# última resposta"]);
  });

  it.each([
    ["a render that never comes", () => new Promise<void>(() => {})],
    ["no renderer loaded yet", () => undefined],
  ])("shows its messages anyway with %s", async (_, answer) => {
    ahead.mockImplementation(answer);
    const store = opened();
    await store.open(3);
    expect(contents(store)).toHaveLength(3);
  });

  it("shows nothing of a conversation left while its answer renders", async () => {
    const store = opened();
    ahead.mockImplementation(() => {
      // left as soon as the render is asked for, well within the wait
      queueMicrotask(() => store.startNew());
      return new Promise<void>(() => {});
    });
    await store.open(3);
    expect(store.getState()).toMatchObject({ selectedId: null, messages: [] });
  });
});
