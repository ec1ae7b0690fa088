import { installFakeBridge } from "../../testing/fakeBridge";
import { ConversationTarget } from "./conversationTarget";

const send = (content: string, tokens: string[] = [], ready: number[] = []) => ({
  content,
  attachmentIds: null,
  consent: false,
  onToken: (t: string) => tokens.push(t),
  onReady: (id: number) => ready.push(id),
});

describe("ConversationTarget", () => {
  it("creates the conversation once for sends that meet while it is made, then streams each into it", async () => {
    const bridge = installFakeBridge().answer("chat_stream", null);
    let creations = 0;
    let finish!: (id: number) => void;
    const created: number[] = [];
    const target = new ConversationTarget(
      null,
      () => {
        creations++;
        return new Promise<number>((resolve) => (finish = resolve));
      },
      (id) => created.push(id),
    );

    const ready: number[] = [];
    const both = Promise.all([target.send(send("um", [], ready)), target.ensure()]);
    expect(target.current).toBeNull();
    finish(9);
    await both;
    await target.send(send("dois", [], ready));

    expect(creations).toBe(1);
    expect(created).toEqual([9]);
    expect(ready).toEqual([9, 9]);
    expect(bridge.argsOf("chat_stream").map((a) => [a.conversationId, a.content])).toEqual([
      [9, "um"],
      [9, "dois"],
    ]);
  });

  it("streams nothing when the creation fails, and tries again on the next send", async () => {
    const bridge = installFakeBridge().answer("chat_stream", null);
    const answers = [() => Promise.reject(new Error("recusado")), () => Promise.resolve(4)];
    const target = new ConversationTarget(null, () => answers.shift()!());

    await expect(target.send(send("um"))).rejects.toThrow("recusado");
    expect(bridge.argsOf("chat_stream")).toEqual([]);
    await target.send(send("dois"));
    expect(target.current).toBe(4);
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({ conversationId: 4, content: "dois" });
  });

  it("writes to an existing conversation without creating one", async () => {
    const bridge = installFakeBridge().answer("chat_stream", null);
    const create = vi.fn(() => Promise.resolve(1));
    await new ConversationTarget(12, create).send(send("oi"));
    expect(create).not.toHaveBeenCalled();
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({ conversationId: 12 });
  });
});
