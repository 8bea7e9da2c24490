import { useEffect } from "react";
import type { AccentColor, NavLayout, ThemeMode, WindowOpacity } from "./types";

/** Used until the first snapshot arrives, and when it lacks a field. */
export const DEFAULT_APPEARANCE = {
  themeMode: "system" as ThemeMode,
  accentColor: "ink" as AccentColor,
  windowOpacity: "soft" as WindowOpacity,
  navLayout: "top" as NavLayout,
};

/** The main shell's classes: "top" collapses the sidebar into the title bar, "rail" keeps it. */
export function shellClassName(layout: NavLayout | string): string {
  return layout === "rail" ? "app-shell" : "app-shell sidebar-collapsed";
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return (
    typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches
  );
}

/** Exactly one of the classes "dark" and "light" on the root element. */
export function applyThemeMode(mode: ThemeMode, prefersDark: boolean = systemPrefersDark()): void {
  const dark = mode === "dark" || (mode === "system" && prefersDark);
  const root = document.documentElement.classList;
  root.toggle("dark", dark);
  root.toggle("light", !dark);
}

export function applyAccentAndOpacity(accent: AccentColor, opacity: WindowOpacity): void {
  const root = document.documentElement;
  if (root.dataset.accent !== accent) root.dataset.accent = accent;
  if (root.dataset.opacity !== opacity) root.dataset.opacity = opacity;
}

/**
 * The main application's appearance: applies the theme on mount and on every change of the mode, follows the
 * system preference while the mode is "system", and writes accent and opacity whenever either changes.
 */
export function useThemeApplier(mode: ThemeMode, accent: AccentColor, opacity: WindowOpacity): void {
  useEffect(() => {
    applyThemeMode(mode);
    if (mode !== "system" || typeof window.matchMedia !== "function") return;
    const media = window.matchMedia(DARK_QUERY);
    const follow = (event: MediaQueryListEvent) => applyThemeMode("system", event.matches);
    media.addEventListener("change", follow);
    return () => media.removeEventListener("change", follow);
  }, [mode]);

  useEffect(() => applyAccentAndOpacity(accent, opacity), [accent, opacity]);
}
