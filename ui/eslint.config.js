import { readdirSync } from "node:fs";
import js from "@eslint/js";
import globals from "globals";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's architecture, enforced: screens reach the shell only through bindings/, no screen
// imports another (screens/main/, the main window's root, is the one place that composes them),
// the shared layers below the screens never reach up into them, and no module imports itself
// back through a cycle. The screen rules look at where an import lands, whatever path spells it
// ("../chat/x" and "../../screens/chat/x" alike).
const THE_BRIDGE = {
  regex: "(^|/)bindings/bridge$",
  message: "Only bindings/ touches the bridge: use the typed functions of bindings/.",
};
const RUNTIME_ACCESS = {
  selector: "MemberExpression[property.name='__VELUNOR__']",
  message: "Only bindings/bridge.ts touches the shell's runtime.",
};

const SCREENS = readdirSync(new URL("./src/screens", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && entry.name !== "main")
  .map((entry) => entry.name);
const SCREEN_ZONES = [
  ...SCREENS.map((screen) => ({
    target: `./src/screens/${screen}`,
    from: "./src/screens",
    except: [`./${screen}`],
    message: "A screen imports only bindings, components, format and theme; screens/main composes screens.",
  })),
  {
    target: ["./src/bindings", "./src/components", "./src/format", "./src/theme"],
    from: "./src/screens",
    message: "Shared code must not depend on a screen.",
  },
];

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "no-restricted-syntax": ["error", RUNTIME_ACCESS],
      "no-restricted-imports": ["error", { patterns: [THE_BRIDGE] }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: {
      "import-x/no-cycle": "error",
      "import-x/no-restricted-paths": ["error", { zones: SCREEN_ZONES }],
    },
  },
  {
    files: ["src/bindings/**/*.ts"],
    rules: { "no-restricted-syntax": "off", "no-restricted-imports": "off" },
  },
  {
    // the fake stands in for the runtime, so it installs and removes it
    files: ["src/testing/**/*.{ts,tsx}"],
    rules: { "no-restricted-syntax": "off" },
  },
  {
    files: ["vite.config.ts", "vite.config.test.ts", "eslint.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
