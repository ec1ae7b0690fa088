// Injected at document start into the top frame of every page of the program: the page's only
// door to the shell. The shell fills in the placeholders below with the window's label and the
// window's key as JSON strings. The key lives only in this closure: messages without it (from a
// frame the page created, or any other document) are refused by the shell.
(() => {
  "use strict";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velunor;
  if (!handler || window.__VELUNOR__) return;

  const label = @WINDOW_LABEL@;
  const key = @WINDOW_KEY@;
  // Taken before any page script runs, so that replacing them later cannot see the key.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const post = handler.postMessage.bind(handler);
  const channels = new Map();   // id -> {callback, next, held}
  const listeners = new Map();  // event -> Map(id -> handler)
  let nextId = 1;

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(message).then(async (text) => {
      // The shell answers with the envelope as JSON text.
      const answer = typeof text === "string" ? parse(text) : null;
      if (!answer) return Promise.reject("sem resposta");
      // The answer may overtake the last channel messages of the same call: settle only once
      // every message the shell sent on the call's channels has been delivered.
      if (answer.sent) {
        await Promise.all(Object.entries(answer.sent).map(([id, count]) => drained(Number(id), count)));
      }
      return answer.ok ? answer.value : Promise.reject(answer.error);
    });
  }

  function drained(id, count) {
    const entry = channels.get(id);
    if (!entry) return Promise.resolve();
    const done = () => {
      channels.delete(id);
    };
    if (entry.next >= count) {
      done();
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      entry.waiting = { count, resolve: () => (done(), resolve()) };
    });
  }

  class Channel {
    constructor(onmessage) {
      const id = nextId++;
      Object.defineProperty(this, "id", { value: id });
      this.onmessage = onmessage || (() => {});
      channels.set(id, { channel: this, next: 0, held: new Map() });
    }
    toJSON() {
      return { __velunorChannel: this.id };
    }
  }

  // Messages are delivered strictly in sequence order; one that arrives early waits for those
  // before it.
  function deliverChannel(id, seq, message) {
    const entry = channels.get(id);
    if (!entry) return;
    entry.held.set(seq, message);
    while (entry.held.has(entry.next)) {
      const next = entry.held.get(entry.next);
      entry.held.delete(entry.next);
      entry.next += 1;
      try {
        entry.channel.onmessage(next);
      } catch (error) {
        console.error(error);
      }
    }
    if (entry.waiting && entry.next >= entry.waiting.count) entry.waiting.resolve();
  }

  function listen(event, callback) {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return Promise.resolve(() => {
      const set = listeners.get(event);
      if (set) set.delete(id);
    });
  }

  function deliverEvent(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const callback of Array.from(set.values())) {
      try {
        callback({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const runtime = {
    label,
    invoke,
    Channel,
    listen,
    emit: (event, payload) => invoke("plugin:event|emit", { event, payload: payload ?? null }).then(() => undefined),
    emitTo: (target, event, payload) =>
      invoke("plugin:event|emit_to", { target, event, payload: payload ?? null }).then(() => undefined),
    __channel: deliverChannel,
    __event: deliverEvent,
  };
  Object.defineProperty(window, "__VELUNOR__", { value: Object.freeze(runtime), enumerable: false });
})();
