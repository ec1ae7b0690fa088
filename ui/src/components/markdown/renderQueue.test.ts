import { InlineRenderWorker } from "../../testing/inlineRenderWorker";
import { renderBudget, RenderQueue, type WorkerLike } from "./renderQueue";

// A worker that answers like the real one, except that it never answers a text holding "TRAVA"
// and fails as a dead worker does on one holding "MORRE".
class StandIn extends InlineRenderWorker {
  postMessage(message: unknown) {
    const text = (message as { request: { text: string } }).request.text;
    if (text.includes("TRAVA")) return;
    if (text.includes("MORRE")) {
      setTimeout(() => this.onerror?.(new Event("error")));
      return;
    }
    super.postMessage(message);
  }
}

const request = (text: string) => ({ text, growing: false, split: false });
// Lets the stand-ins' tasks, each queued by the one before, run.
const tasks = async () => {
  for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(1);
};

describe("RenderQueue", () => {
  beforeEach(() => vi.useFakeTimers());

  it.each([
    ["never answers", "TRAVA", renderBudget("# TRAVA")],
    ["dies", "MORRE", 0],
  ])("a request whose worker %s resolves to text, and the next one gets a fresh worker", async (_, text, after) => {
    const workers: WorkerLike[] = [];
    const queue = new RenderQueue(() => {
      const worker = new StandIn();
      workers.push(worker);
      vi.spyOn(worker, "terminate");
      return worker;
    });
    // Warm: only a fresh worker's first request gets time to compile.
    const warm = queue.render(request("aquecer"));
    await tasks();
    await warm;
    let stuck: unknown = "pendente";
    void queue.render(request(`# ${text}`)).then((r) => (stuck = r));
    const next = queue.render(request("# depois"));

    await vi.advanceTimersByTimeAsync(Math.max(0, after - 50));
    if (after > 0) expect(stuck).toBe("pendente");
    await vi.advanceTimersByTimeAsync(60);
    await tasks();
    expect(stuck).toBeNull();
    expect(workers[0].terminate).toHaveBeenCalled();
    expect((await next)?.rest.children[0]).toMatchObject({ tagName: "h1" });
    expect(workers).toHaveLength(2);
  });

  it("runs a request's budget from when its worker has loaded", async () => {
    const worker = new InlineRenderWorker(false);
    const queue = new RenderQueue(() => worker);
    const rendered = queue.render(request("# depois"));
    await vi.advanceTimersByTimeAsync(5 * renderBudget("# depois"));
    worker.load();
    await tasks();
    expect((await rendered)?.rest.children[0]).toMatchObject({ tagName: "h1" });
  });

  it("renders what the reader sees first, then what is near, the warm-up last, each in order", async () => {
    const worker = new InlineRenderWorker(false);
    const queue = new RenderQueue(() => worker);
    const order: string[] = [];
    const asks = [
      ["aquecer", "idle"],
      ["perto 1", "near"],
      ["vista 1", "seen"],
      ["perto 2", "near"],
      ["vista 2", "seen"],
    ] as const;
    const all = asks.map(([text, priority]) => queue.render(request(text), priority).then(() => order.push(text)));
    worker.load();
    for (let i = 0; i < 5; i++) await tasks();
    await Promise.all(all);
    expect(order).toEqual(["vista 1", "vista 2", "perto 1", "perto 2", "aquecer"]);
  });

  it("gives a fresh worker's first request time to compile, and no later one", async () => {
    // A worker that takes 2 s over each request, as the engine compiling the parser would over
    // the first.
    class Slow extends InlineRenderWorker {
      postMessage(message: unknown) {
        setTimeout(() => super.postMessage(message), renderBudget("# a") + 1000);
      }
    }
    const queue = new RenderQueue(() => new Slow());
    const first = queue.render(request("# a"));
    await vi.advanceTimersByTimeAsync(renderBudget("# a") + 1100);
    await tasks();
    expect((await first)?.rest.children[0]).toMatchObject({ tagName: "h1" });
    const second = queue.render(request("# a"));
    await vi.advanceTimersByTimeAsync(renderBudget("# a") + 1100);
    expect(await second).toBeNull();
  });

  it("stops starting workers whose script fails to load, and answers with text", async () => {
    let started = 0;
    const queue = new RenderQueue(() => {
      started++;
      const worker: WorkerLike = { postMessage: () => {}, terminate: () => {}, onmessage: null, onerror: null };
      setTimeout(() => worker.onerror?.(new Event("error")));
      return worker;
    });
    for (let i = 0; i < 5; i++) {
      const rendered = queue.render(request("texto"));
      await tasks();
      expect(await rendered).toBeNull();
    }
    expect(started).toBe(3);
  });
});
