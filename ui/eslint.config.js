import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's architecture, enforced: screens reach the shell only through bindings/, no screen
// imports another (screens/main/, the main window's root, is the one place that composes them),
// and the shared layers below the screens never reach up into them.
const ANOTHER_SCREEN = {
  regex: "^\\.\\./(?!\\.\\./)",
  message: "A screen imports only bindings, components, format and theme; screens/main composes screens.",
};
const ANY_SCREEN = { regex: "(^|/)screens(/|$)", message: "Shared code must not depend on a screen." };
const THE_BRIDGE = {
  regex: "(^|/)bindings/bridge$",
  message: "Only bindings/ touches the bridge: use the typed functions of bindings/.",
};
const RUNTIME_ACCESS = {
  selector: "MemberExpression[property.name='__VELUNOR__']",
  message: "Only bindings/bridge.ts touches the shell's runtime.",
};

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
    files: ["src/screens/**/*.{ts,tsx}"],
    ignores: ["src/screens/main/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [THE_BRIDGE, ANOTHER_SCREEN] }] },
  },
  {
    files: ["src/{bindings,components,format,theme}/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", { patterns: [THE_BRIDGE, ANY_SCREEN] }] },
  },
  {
    files: ["src/bindings/**/*.ts"],
    rules: {
      "no-restricted-syntax": "off",
      "no-restricted-imports": ["error", { patterns: [ANY_SCREEN] }],
    },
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
