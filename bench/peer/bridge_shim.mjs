// Stands in for the desktop shell's bridge when the page runs in Chromium (the benchmarks'
// peer): serves the built page over loopback HTTP with a small runtime in place of the one the
// shell injects, and performs the page's commands against the same substitute service, so the
// peer signs in, lists and streams like the program does. Windows, tray and shortcut commands
// answer null. Only for benchmarks: it keeps the session cookie in memory.
//
//   node bridge_shim.mjs PAGE_DIR SERVICE_BASE   (prints "port N" once it listens)
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const [pageDir, serviceBase] = process.argv.slice(2);
let cookie = null;

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
  ".woff2": "font/woff2", ".woff": "font/woff", ".png": "image/png", ".svg": "image/svg+xml",
  ".json": "application/json",
};

// The runtime the page expects in window.__VELUNOR__, speaking to this process over fetch.
// A command's channel messages and its answer come back as lines of JSON on one response.
const runtime = `(() => {
  const label = new URLSearchParams(location.search).get("label") || "main";
  let nextChannel = 1;
  const channels = new Map();
  const listeners = new Map();
  class Channel {
    constructor(onmessage) { this.id = nextChannel++; this.onmessage = onmessage || (() => {}); channels.set(this.id, this); }
    toJSON() { return { __velunorChannel: this.id }; }
  }
  async function invoke(cmd, args = {}) {
    const response = await fetch("/__shim/invoke", { method: "POST", body: JSON.stringify({ cmd, args }) });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
      let lf;
      while ((lf = text.indexOf("\\n")) >= 0) {
        const line = JSON.parse(text.slice(0, lf));
        text = text.slice(lf + 1);
        if ("channel" in line) { channels.get(line.channel)?.onmessage(line.message); continue; }
        if (line.ok) return line.value;
        throw line.error;
      }
    }
    throw "bridge shim: no answer";
  }
  function deliver(event, payload) {
    for (const handler of listeners.get(event) || []) handler({ event, payload });
  }
  window.__VELUNOR__ = {
    label, invoke, Channel,
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
    async emit(event, payload) { deliver(event, payload); },
    async emitTo(target, event, payload) { if (target === label) deliver(event, payload); },
  };
})();`;

async function service(method, path, body) {
  const headers = { "content-type": "application/json" };
  if (cookie) headers.cookie = cookie;
  const response = await fetch(serviceBase + path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response;
}

async function answerOf(response) {
  const text = await response.text();
  let value = null;
  try { value = text ? JSON.parse(text) : null; } catch { value = text; }
  if (response.status >= 400) {
    const detail = value && typeof value === "object" ? value.detail : undefined;
    throw { status: response.status, message: typeof detail === "string" ? detail : response.statusText };
  }
  return value;
}

// Reads the answer's server-sent events with the same rules as the shell: events end at a blank
// line, data lines carry chat-completion chunks.
async function streamAnswer(response, send) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
    let end;
    while ((end = text.indexOf("\n\n")) >= 0) {
      const event = text.slice(0, end);
      text = text.slice(end + 2);
      for (const raw of event.split("\n")) {
        const line = raw.replace(/\r$/, "");
        if (!line.startsWith("data:")) continue;
        const payload = line.slice(5).replace(/^ /, "");
        if (!payload || payload === "[DONE]") continue;
        let chunk;
        try { chunk = JSON.parse(payload); } catch { continue; }
        const delta = chunk?.choices?.[0]?.delta ?? {};
        if (delta.content) send({ type: "token", text: delta.content });
        if (delta.reasoning_content) send({ type: "reasoning", text: delta.reasoning_content });
      }
    }
  }
}

async function perform(cmd, args, send) {
  switch (cmd) {
    case "session_status": return { base: serviceBase, has_session: cookie !== null };
    case "login": {
      const response = await service("POST", "/auth/login", { email: args.email, password: args.password });
      const set = response.headers.get("set-cookie");
      if (set && response.status < 400) cookie = set.split(";")[0];
      return answerOf(response);
    }
    case "logout": await service("POST", "/auth/logout").catch(() => {}); cookie = null; return null;
    case "api_get": return answerOf(await service("GET", args.path));
    case "api_delete": return answerOf(await service("DELETE", args.path));
    case "api_post": return answerOf(await service("POST", args.path, args.body));
    case "api_put": return answerOf(await service("PUT", args.path, args.body));
    case "api_patch": return answerOf(await service("PATCH", args.path, args.body));
    case "chat_stream": {
      const body = { content: args.content };
      if (args.attachmentIds?.length) body.attachment_ids = args.attachmentIds;
      if (args.consentAutoRoute) body.consent_auto_route = true;
      const response = await service("POST", `/app/conversations/${args.conversationId}/messages`, body);
      if (response.status >= 400) return answerOf(response);
      const channel = args.onEvent.__velunorChannel;
      await streamAnswer(response, (message) => send({ channel, message }));
      return null;
    }
    case "get_hotkey": return "Ctrl+Shift+Space";
    case "plugin:autostart|is_enabled": return false;
    default: return null;
  }
}

const server = createServer(async (request, response) => {
  const url = new URL(request.url, "http://localhost");
  if (url.pathname === "/__shim/invoke") {
    let body = "";
    for await (const piece of request) body += piece;
    response.writeHead(200, { "content-type": "application/x-ndjson" });
    const send = (line) => response.write(JSON.stringify(line) + "\n");
    try {
      const { cmd, args } = JSON.parse(body);
      send({ ok: true, value: (await perform(cmd, args ?? {}, send)) ?? null });
    } catch (error) {
      send({ ok: false, error: error instanceof Error ? { status: 0, message: error.message } : error });
    }
    response.end();
    return;
  }
  if (url.pathname === "/__shim/runtime.js") {
    response.writeHead(200, { "content-type": "text/javascript" });
    response.end(runtime);
    return;
  }
  const path = normalize(url.pathname === "/" ? "/index.html" : url.pathname);
  try {
    let data = await readFile(join(pageDir, path));
    if (path === "/index.html") {
      data = data.toString().replace("<head>", '<head><script src="/__shim/runtime.js"></script>');
    }
    response.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" });
    response.end(data);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
server.listen(0, "127.0.0.1", () => console.log(`port ${server.address().port}`));
