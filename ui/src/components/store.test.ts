import { Store, type Tell } from "./store";

class Counter extends Store<{ n: number }> {
  constructor() {
    super({ n: 0 });
  }
  add = (tell: Tell) => this.set((s) => ({ n: s.n + 1 }), tell);
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

describe("Store", () => {
  it("tells a frame's before-paint changes once before the repaint, and a change told now at once with any waiting", async () => {
    const store = new Counter();
    const heard: number[] = [];
    const heardNow: number[] = [];
    store.subscribe(() => heard.push(store.getState().n));
    store.subscribeToNow(() => heardNow.push(store.getState().n));

    store.add("before-paint");
    store.add("before-paint");
    expect(store.getState().n).toBe(2); // applied at once, told later
    expect(heard).toEqual([]);
    await nextFrame();
    expect(heard).toEqual([2]);

    store.add("before-paint");
    store.add("now");
    expect(heard).toEqual([2, 4]);
    await nextFrame();
    // The waiting frame went with the change told now; only changes told now reach subscribeToNow.
    expect(heard).toEqual([2, 4]);
    expect(heardNow).toEqual([4]);
  });

  it("stops telling a listener once it unsubscribes", async () => {
    const store = new Counter();
    let heard = 0;
    const stop = store.subscribe(() => heard++);
    store.add("now");
    stop();
    store.add("now");
    store.add("before-paint");
    await nextFrame();
    expect(heard).toBe(1);
  });
});
