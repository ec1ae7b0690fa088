/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

// The program's version has one source, the shell's CMake project; the page takes it from there
// when it is built.
const cmake = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
const VERSION = /project\(\s*velunor_desktop\s+VERSION\s+([0-9.]+)/.exec(cmake)?.[1];
if (!VERSION) throw new Error("CMakeLists.txt names no project version");

// The shell embeds exactly what lands in dist/ and serves it under a strict content security
// policy, so the build must produce script files, one style sheet and separate files for every
// font and image: nothing inlined as a data URL, no public/ extras. What the first screen does
// not use (the Markdown renderer) is a chunk loaded on first use, and the parser and the
// highlighter are the renderer's worker, a script of their own.
const POPPINS = /poppins-latin-(\d00)-normal\.woff2$/;

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: {
      // The Markdown parser runs in a worker, which has no document: its entity decoder must be
      // the one with its own table, not the browser build that asks the DOM.
      "decode-named-character-reference": fileURLToPath(
        new URL("node_modules/decode-named-character-reference/index.js", import.meta.url),
      ),
    },
  },
  define: { __VELUNOR_VERSION__: JSON.stringify(VERSION) },
  base: "/",
  publicDir: false,
  // The development server a debug shell can point its windows at.
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    target: "es2022",
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (asset) => {
          const name = asset.names[0] ?? "";
          const font = POPPINS.exec(name);
          if (font) return `assets/poppins-${font[1]}-[hash][extname]`;
          if (name.endsWith(".css")) return "assets/index-[hash][extname]";
          return "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["src/testing/setup.ts"],
    css: false,
    restoreMocks: true,
  },
});
