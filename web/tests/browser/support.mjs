// What the browser tests (and the render-count bench) share: Debian's Chromium, and the island's screen as a
// Linux desktop reports it.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";

export function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH ?? "").split(delimiter)) {
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  throw new Error("chromium is not on PATH (install it with scripts/setup)");
}

// Floating, as on Linux screens (they have no notch); reduced motion so every size is final at once.
export const islandGeometry = {
  visible: true,
  hasNotch: false,
  placement: "floating",
  notchWidth: 0,
  notchHeight: 34,
  canvasWidth: 460,
  canvasHeight: 360,
  maxWingWidth: 120,
  screenWidth: 1280,
  systemAppearance: "dark",
  reduceTransparency: false,
  reduceMotion: true,
  increaseContrast: false,
  materialMode: "obsidian",
  nativeGlassAvailable: false,
};
