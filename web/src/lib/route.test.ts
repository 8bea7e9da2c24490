import { describe, expect, it } from "vitest";
import { appModeFromQuery, sectionFromQuery, viewFromQuery } from "./route";

describe("view and section from the page address", () => {
  it.each([
    ["?view=rest-space", "rest-space", "panel"],
    ["?view=island", "island", "panel"],
    ["?view=clipboard", "clipboard", "panel"],
    ["?view=main", "app", "main"],
    ["?view=panel", "app", "panel"],
    ["", "app", "panel"],
    ["?view=MAIN", "app", "panel"],
    ["?view=settings", "app", "panel"],
  ])("%j mounts %s (mode %s)", (search, view, mode) => {
    expect(viewFromQuery(search)).toBe(view);
    expect(appModeFromQuery(search)).toBe(mode);
  });

  it.each([
    ["?view=main&section=tasks", "tasks"],
    ["?view=main&section=footprint", "footprint"],
    ["?view=main&section=screen", "screen"],
    ["?view=main&section=settings:general", "settings:general"],
    ["?view=main&section=settings:shortcuts", "settings:shortcuts"],
    ["?view=main&section=settings:pomodoro", "settings:pomodoro"],
    ["?view=main&section=settings%3Astorage", "settings:storage"],
    ["?view=main&section=settings:about", "settings:about"],
    ["?view=main&section=settings", "tasks"],
    ["?view=main&section=Tasks", "tasks"],
    ["?view=main", "tasks"],
  ])("%j opens %s", (search, section) => {
    expect(sectionFromQuery(search)).toBe(section);
  });
});
