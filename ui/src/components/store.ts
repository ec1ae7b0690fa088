import { useState, useSyncExternalStore } from "react";

/**
 * A view's state held outside React, with the rules that change it as methods: plain TypeScript,
 * so the rules are tested without rendering, and `useStore` connects it to the view. The state is
 * replaced, never mutated, so each change is a new snapshot; listeners hear of it at once. A
 * result that arrives after the view has gone changes a state nobody shows any more.
 */
export class Store<S> {
  private readonly listeners = new Set<() => void>();

  constructor(protected state: S) {}

  getState = (): S => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected set(change: Partial<S> | ((s: S) => Partial<S>)) {
    const patch = typeof change === "function" ? change(this.state) : change;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}

type StateOf<T> = T extends Store<infer S> ? S : never;

/** The store `make` builds, once for the life of the component, and its state, rendered again on
 *  every change. */
export function useStore<T extends Store<object>>(make: () => T): [StateOf<T>, T] {
  const [store] = useState(make);
  const state = useSyncExternalStore(store.subscribe, store.getState) as StateOf<T>;
  return [state, store];
}
