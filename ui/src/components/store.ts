import { useState, useSyncExternalStore } from "react";

/** When a change's listeners hear of it: at once, or once before the next repaint. */
export type Tell = "now" | "before-paint";

/**
 * A view's state held outside React, with the rules that change it as methods: plain TypeScript,
 * so the rules are tested without rendering, and `useStore` (or `useSelected`) connects it to the
 * view. The state is replaced, never mutated, so each change is a new snapshot. A result that
 * arrives after the view has gone changes a state nobody shows any more.
 *
 * Listeners hear of a change at once, or, for a change that comes many times a second (a streamed
 * piece, made `"before-paint"`), once before the next repaint together with the others of that
 * frame: the view then renders each frame's changes at once instead of each on its own. A change
 * told at once carries any that were waiting for the repaint.
 */
export class Store<S> {
  private readonly listeners = new Set<() => void>();
  private readonly nowListeners = new Set<() => void>();
  // The repaint that will tell `listeners` of the before-paint changes made since the last one.
  private frame: number | null = null;

  constructor(protected state: S) {}

  getState = (): S => this.state;

  /** Hears of every change. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Hears only of the changes told at once, not of those made `"before-paint"` (which the state
   *  holds all the same): for a view that must not render again on every frame of them while a
   *  small part of it follows them through `subscribe`. */
  subscribeToNow = (listener: () => void): (() => void) => {
    this.nowListeners.add(listener);
    return () => this.nowListeners.delete(listener);
  };

  protected set(change: Partial<S> | ((s: S) => Partial<S>), tell: Tell = "now") {
    const patch = typeof change === "function" ? change(this.state) : change;
    this.state = { ...this.state, ...patch };
    if (tell === "before-paint") {
      this.frame ??= requestAnimationFrame(this.tellFrame);
      return;
    }
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.tellFrame();
    for (const listener of [...this.nowListeners]) listener();
  }

  private readonly tellFrame = () => {
    this.frame = null;
    for (const listener of [...this.listeners]) listener();
  };
}

type StateOf<T> = T extends Store<infer S> ? S : never;

/** The store `make` builds, once for the life of the component, and its state, rendered again on
 *  every change. */
export function useStore<T extends Store<object>>(make: () => T): [StateOf<T>, T] {
  const [store] = useState(make);
  const state = useSyncExternalStore(store.subscribe, store.getState) as StateOf<T>;
  return [state, store];
}

/**
 * The part of `store`'s state that `select` picks, the component rendered again only when that
 * part changes (compared with `Object.is`: pick a field, or a value computed to a primitive, not a
 * new object). With `"now"`, changes made before-paint are not heard (`Store.subscribeToNow`).
 */
export function useSelected<S, T>(
  store: Store<S>,
  select: (state: S) => T,
  hear: "every change" | "now" = "every change",
): T {
  const subscribe = hear === "now" ? store.subscribeToNow : store.subscribe;
  return useSyncExternalStore(subscribe, () => select(store.getState()));
}
