// @vitest-environment node
import { ESLint } from "eslint";

// The lint's import rules, tried on sources that break them, as if each were a file of the page.
const eslint = new ESLint({ cwd: decodeURIComponent(new URL("..", import.meta.url).pathname) });

async function rulesBroken(file: string, text: string): Promise<string[]> {
  const [result] = await eslint.lintText(text, { filePath: file });
  return result.messages.map((m) => m.ruleId ?? m.message);
}

// The first lint loads the parser and resolves the page's modules: seconds on a busy machine.
describe("import rules", { timeout: 60_000 }, () => {
  it.each([
    ["a screen importing a sibling screen", "src/screens/keys/x.ts", 'export * from "../chat/displayMessage";'],
    ["a screen reaching a screen through screens/", "src/screens/keys/x.ts", 'export * from "../../screens/chat/displayMessage";'],
    ["shared code importing a screen", "src/components/x.ts", 'export * from "../screens/keys/apiKeysStore";'],
  ])("refuses %s", async (_, file, text) => {
    expect(await rulesBroken(file, text)).toEqual(["import-x/no-restricted-paths"]);
  });

  it("refuses an import cycle", async () => {
    // bindings/api.ts imports bridge.ts
    const text = 'import { bindings } from "./api";\nexport const all = bindings;\n';
    expect(await rulesBroken("src/bindings/bridge.ts", text)).toContain("import-x/no-cycle");
  });

  it.each([
    [
      "a screen importing its own modules and the shared layers",
      "src/screens/keys/x.ts",
      'export * from "./apiKeysStore";\nexport * from "../../components/store";\nexport * from "../../bindings";',
    ],
    ["the main window composing screens", "src/screens/main/x.ts", 'export * from "../keys/ApiKeysView";'],
  ])("accepts %s", async (_, file, text) => {
    expect(await rulesBroken(file, text)).toEqual([]);
  });
});
