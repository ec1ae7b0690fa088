/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The shell embeds exactly what lands in dist/ and serves it under a strict content security
// policy, so the build must produce one script, one style sheet and separate files for every
// font and image: no code splitting, nothing inlined as a data URL, no public/ extras.
const POPPINS = /poppins-latin-(\d00)-normal\.woff2$/;

export default defineConfig({
  plugins: [react(), tailwindcss()],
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
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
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
