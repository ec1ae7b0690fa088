// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";

// The shell embeds what lands in dist/ and serves it under a strict content security policy; this builds the page into a scratch folder, with the two build settings given,
// and checks what came out.
describe("the page build", () => {
  let out: string;
  const saved = { ...process.env };

  beforeAll(async () => {
    out = mkdtempSync(join(tmpdir(), "velunor-page-"));
    process.env.VITE_VELUNOR_DEFAULT_BASE = "https://api.exemplo.test";
    process.env.VITE_VELUNOR_WEBSITE = "https://site.exemplo.test";
    await build({
      root: __dirname,
      configFile: join(__dirname, "vite.config.ts"),
      logLevel: "silent",
      build: { outDir: out, emptyOutDir: true },
    });
  }, 120_000);

  afterAll(() => {
    process.env = saved;
    rmSync(out, { recursive: true, force: true });
  });

  it("emits exactly the page document, the entry script, the Markdown renderer's chunk and its worker, one style sheet, four fonts and two images", () => {
    const files = readdirSync(out, { recursive: true, withFileTypes: true })
      .filter((f) => f.isFile())
      .map((f) => join(f.parentPath, f.name).slice(out.length + 1))
      .sort();
    const hash = "[A-Za-z0-9_-]+";
    const expected = [
      "assets/index-H.css",
      "assets/index-H.js",
      "assets/MarkdownRenderer-H.js",
      "assets/markdown.worker-H.js",
      "assets/poppins-400-H.woff2",
      "assets/poppins-500-H.woff2",
      "assets/poppins-600-H.woff2",
      "assets/poppins-700-H.woff2",
      "assets/velunor-logo-H.png",
      "assets/velunor-v-H.png",
      "index.html",
    ];
    expect(files).toHaveLength(expected.length);
    // Content hashes decide the sort order, so each expected name is matched on its own.
    for (const name of expected) {
      const pattern = new RegExp(`^${name.replace(".", "\\.").replace("H", hash)}$`);
      expect(files.filter((file) => pattern.test(file)), name).toHaveLength(1);
    }
  });

  it("writes a document the content security policy allows: no inline script or style", () => {
    const html = readFileSync(join(out, "index.html"), "utf8");
    expect(html).toMatch(/<html lang="pt-BR">/);
    expect(html).toMatch(/<meta charset="UTF-8" \/>/);
    expect(html).toMatch(/<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/);
    expect(html).toMatch(/<title>Velunor<\/title>/);
    expect(html).toMatch(/<script type="module" crossorigin src="\/assets\/index-[^"]+\.js"><\/script>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\/assets\/index-[^"]+\.css">/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
    expect(html.match(/<script/g)).toHaveLength(1);
    expect(html).not.toMatch(/<style|data:/);
  });

  it("bakes in the build settings from the environment", () => {
    const js = readdirSync(join(out, "assets")).find((f) => f.startsWith("index-") && f.endsWith(".js"))!;
    const code = readFileSync(join(out, "assets", js), "utf8");
    expect(code).toContain("https://api.exemplo.test");
    expect(code).toContain("https://site.exemplo.test");
    expect(code).not.toContain("https://api.velunor.com.br");
  });

  it("declares the theme on :root and keeps the code style after the prose rules", () => {
    const name = readdirSync(join(out, "assets")).find((f) => f.endsWith(".css"))!;
    const css = readFileSync(join(out, "assets", name), "utf8");
    for (const token of ["--color-v-cyan:#2e73ea", "--color-v-cyan-light:#4af3f8", "--color-v-bg:#262624"]) {
      expect(css).toContain(token);
    }
    expect(css.match(/@font-face/g)).toHaveLength(4);
    expect(css).not.toMatch(/url\(data:/);
    expect(css.indexOf(".prose-v pre code")).toBeGreaterThan(0);
    expect(css.lastIndexOf(".hljs{")).toBeGreaterThan(css.indexOf(".prose-v pre code"));
  });
});
