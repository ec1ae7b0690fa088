import { conversationMarkdown } from "./conversationMarkdown";

describe("conversationMarkdown", () => {
  beforeEach(() => vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterEach(() => vi.unstubAllEnvs());

  // Tabs, trailing spaces, a backslash and an HTML tag: all must reach the file as the service sent them.
  const CODE = "```python\ndef f(x):\n\treturn x  \\\n    # <b>fim</b>  \n```";

  it("heads each message with its author and local time, lists the files and keeps every text byte for byte", () => {
    const text = conversationMarkdown({
      title: "Receitas",
      model: "aurora/atlas-2",
      messages: [
        {
          role: "user",
          content: "Como faço pão?\nE rápido.",
          attachments: [
            { id: 1, file_name: "a.pdf", size_bytes: 10 },
            { id: 2, file_name: "b.png", size_bytes: 20 },
          ],
          createdAt: "2026-12-18T00:40:59Z",
        },
        { role: "assistant", content: `Assim:\n\n${CODE}\n`, model: "boreal/nimbo-pro", createdAt: "2026-12-18T00:41:00Z" },
        { role: "user", content: "E bolo?" },
        { role: "assistant", content: "Outro **jeito**.", createdAt: "2026-01-05T12:03:00Z", interrupted: true },
        { role: "user", content: "Mais?", createdAt: "2026-01-05T12:04:00Z" },
        { role: "assistant", content: "Ainda vin", pending: true, createdAt: "2026-01-05T12:04:01Z" },
      ],
    });
    expect(text).toBe(
      [
        "# Receitas",
        "## Você — 17/12/2026 21:40",
        "Anexos: a.pdf, b.png",
        "Como faço pão?\nE rápido.",
        "## boreal/nimbo-pro — 17/12/2026 21:41",
        `Assim:\n\n${CODE}\n`,
        "## Você",
        "E bolo?",
        "## aurora/atlas-2 — 05/01/2026 09:03",
        "Outro **jeito**.",
        "## Você — 05/01/2026 09:04",
        "Mais?\n",
      ].join("\n\n"),
    );
  });

  it.each([
    [null, "# Sem título\n"],
    ["", "# Sem título\n"],
    ["Uma\nduas linhas", "# Uma duas linhas\n"],
  ])("titles the file %j as %j", (title, text) => {
    expect(conversationMarkdown({ title, model: "m", messages: [] })).toBe(text);
  });
});
