import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { applyThemeMode, shellClassName, useThemeApplier } from "./theme";

type Listener = (event: MediaQueryListEvent) => void;

function fakeMedia(dark: boolean) {
  const listeners = new Set<Listener>();
  const media = {
    matches: dark,
    addEventListener: (_: string, l: Listener) => listeners.add(l),
    removeEventListener: (_: string, l: Listener) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => media);
  return {
    set(next: boolean) {
      media.matches = next;
      for (const l of listeners) l({ matches: next } as MediaQueryListEvent);
    },
    listeners,
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.documentElement.className = "";
});

const root = () => document.documentElement;

describe("theme applier", () => {
  it.each([
    ["system", false, "light"],
    ["system", true, "dark"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ] as const)("mode %s with a dark system %s gives %s", (mode, dark, expected) => {
    applyThemeMode(mode, dark);
    expect([...root().classList].filter((c) => c === "dark" || c === "light")).toEqual([expected]);
  });

  it("follows the system while the mode is system and stops when it is not", () => {
    const media = fakeMedia(false);
    const hook = renderHook(({ mode }) => useThemeApplier(mode, "pine", "glass"), {
      initialProps: { mode: "system" as "system" | "light" },
    });
    expect(root().classList.contains("light")).toBe(true);
    media.set(true);
    expect(root().classList.contains("dark")).toBe(true);
    expect(root().classList.contains("light")).toBe(false);
    hook.rerender({ mode: "light" });
    expect(media.listeners.size).toBe(0);
    media.set(true);
    expect(root().classList.contains("light")).toBe(true);
    expect(root().dataset.accent).toBe("pine");
    expect(root().dataset.opacity).toBe("glass");
  });
});

describe("navigation layout", () => {
  it("collapses the sidebar for the top layout and keeps it for the rail", () => {
    expect(shellClassName("top")).toBe("app-shell sidebar-collapsed");
    expect(shellClassName("rail")).toBe("app-shell");
    expect(shellClassName("other")).toBe("app-shell sidebar-collapsed");
  });
});
