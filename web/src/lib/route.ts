import type { Section } from "./types";

export type ViewName = "rest-space" | "island" | "clipboard" | "main" | "panel";

export const SECTIONS: readonly Section[] = [
  "tasks",
  "footprint",
  "screen",
  "settings:general",
  "settings:shortcuts",
  "settings:pomodoro",
  "settings:storage",
  "settings:about",
];

function query(search: string, name: string): string | null {
  return new URLSearchParams(search).get(name);
}

/** Which view the page mounts: its own label for the three tool windows, else the main application. */
export function viewFromQuery(search: string): "rest-space" | "island" | "clipboard" | "app" {
  const view = query(search, "view");
  return view === "rest-space" || view === "island" || view === "clipboard" ? view : "app";
}

/** The main application's mode: "main" only for view=main; anything else, or nothing, is the panel. */
export function appModeFromQuery(search: string): "main" | "panel" {
  return query(search, "view") === "main" ? "main" : "panel";
}

export function isSection(value: unknown): value is Section {
  return typeof value === "string" && (SECTIONS as readonly string[]).includes(value);
}

/** The first page of the main window; an unknown or missing section opens "tasks". */
export function sectionFromQuery(search: string): Section {
  const section = query(search, "section");
  return isSection(section) ? section : "tasks";
}
