import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The desktop shell embeds exactly three files (the page, one script, one stylesheet) and serves them under a
// strict content-security policy: no code splitting, no inlined data: assets, no public/ extras.
export default defineConfig({
  base: "/",
  plugins: [react()],
  publicDir: false,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: ["es2022", "safari16"],
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    rollupOptions: {
      input: "index.html",
      output: {
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/test/layout.ts"],
    restoreMocks: true,
    // A test waits on what it renders, never on time; the limit only ends a hung test. Rendering a whole page in
    // jsdom takes a second or two on a quiet machine and several times that on a busy one.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
