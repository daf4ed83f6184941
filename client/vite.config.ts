import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Relative base: the page is served both from the desktop's custom scheme and from the LAN server.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // Screens load on demand, their styles do not: one stylesheet keeps the cascade in source order.
    cssCodeSplit: false,
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // Key derivations run at their real cost; a shared, loaded machine can take several seconds.
    testTimeout: 30000,
  },
});
