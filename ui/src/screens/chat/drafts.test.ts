import { installFakeBridge } from "../../testing/fakeBridge";
import { DRAFT_SAVE_DELAY_MS, Drafts, draftKey } from "./drafts";

describe("Drafts", () => {
  afterEach(() => vi.useRealTimers());

  it("reads the account's drafts, writes a change once typing pauses and a removal at once", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge()
      .answer("get_drafts", { "7": "meio escrito", new: "outro" })
      .answer("set_draft", null);
    const drafts = new Drafts("ana@exemplo.com");
    await drafts.loaded;
    expect(bridge.argsOf("get_drafts")).toEqual([{ account: "ana@exemplo.com" }]);
    expect(drafts.text(draftKey(7))).toBe("meio escrito");
    expect(drafts.text(draftKey(null))).toBe("outro");
    expect(drafts.text(draftKey(8))).toBe("");

    drafts.keep("7", "meio escrito a");
    drafts.keep("7", "meio escrito ai");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS - 1);
    expect(bridge.argsOf("set_draft")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(bridge.argsOf("set_draft")).toEqual([{ account: "ana@exemplo.com", conversation: "7", text: "meio escrito ai" }]);

    drafts.keep("new", "x");
    drafts.drop("new");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS * 2);
    expect(bridge.argsOf("set_draft").slice(1)).toEqual([{ account: "ana@exemplo.com", conversation: "new", text: "" }]);
    expect(drafts.text("new")).toBe("");
  });

  it("keeps what was typed before the stored drafts arrive, and works on when they cannot be read", async () => {
    const bridge = installFakeBridge().answer("set_draft", null);
    const stored = bridge.hold<Record<string, string>>("get_drafts");
    const drafts = new Drafts("ana@exemplo.com");
    drafts.keep("7", "novo");
    await stored.resolve({ "7": "velho", "9": "guardado" });
    await drafts.loaded;
    expect(drafts.text("7")).toBe("novo");
    expect(drafts.text("9")).toBe("guardado");

    installFakeBridge().fail("get_drafts", "indisponível");
    const none = new Drafts("bia@exemplo.com");
    await none.loaded;
    expect(none.text("7")).toBe("");
  });
});
