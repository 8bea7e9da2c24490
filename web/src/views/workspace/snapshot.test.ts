import { describe, expect, it } from "vitest";
import { task } from "../../test/workspaceFixtures";
import { keepIdentity, withCreatedTask } from "./snapshot";
import type { BootstrapDto } from "../../lib/types";

describe("keepIdentity", () => {
  const a = task("a", "Alpha", { tags: ["x"] });
  const b = task("b", "Beta");
  const c = task("c", "Gamma");
  const before = {
    today: "2026-03-10",
    tasks: [a, b, c],
    screen: { enabled: true, timeline: [{ id: "s1", appName: "Ed" }] },
  };
  const fresh = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

  it("returns the previous snapshot itself when nothing changed", () => {
    expect(keepIdentity(before, fresh(before))).toBe(before);
  });

  it.each([
    ["one title changed", (next: typeof before) => (next.tasks[1]!.title = "Beta 2"), ["a", "c"]],
    ["one tag changed", (next: typeof before) => (next.tasks[0]!.tags = ["y"]), ["b", "c"]],
    ["a task added in front", (next: typeof before) => next.tasks.unshift(task("d", "Delta")), ["a", "b", "c"]],
    ["a task removed", (next: typeof before) => next.tasks.splice(1, 1), ["a", "c"]],
    ["the list reordered", (next: typeof before) => next.tasks.reverse(), ["a", "b", "c"]],
    [
      "a task added in front and a later one changed",
      (next: typeof before) => {
        next.tasks.unshift(task("d", "Delta"));
        next.tasks[3]!.title = "Gamma 2";
      },
      ["a", "b"],
    ],
    ["only the day changed", (next: typeof before) => (next.today = "2026-03-11"), ["a", "b", "c"]],
  ])("%s: the unchanged records keep their identity, the rest are new", (_, change, kept) => {
    const next = fresh(before);
    change(next);
    const merged = keepIdentity(before, next);
    expect(merged).not.toBe(before);
    expect(merged).toEqual(next);
    for (const record of merged.tasks) {
      const old = before.tasks.find((t) => t.id === record.id);
      expect(record === old).toBe(kept.includes(record.id));
    }
    if (JSON.stringify(next.screen) === JSON.stringify(before.screen)) expect(merged.screen).toBe(before.screen);
  });

  it("a change deep inside makes every object above it new, and nothing beside it", () => {
    const next = fresh(before);
    next.screen.timeline[0]!.appName = "Editor";
    const merged = keepIdentity(before, next);
    expect(merged.screen).not.toBe(before.screen);
    expect(merged.screen.timeline).not.toBe(before.screen.timeline);
    expect(merged.tasks).toBe(before.tasks);
  });

  it("a field that appears or disappears counts as a change", () => {
    const grown = { ...fresh(before), extra: 1 };
    expect(keepIdentity(before as typeof grown, grown)).not.toBe(before);
    const { screen: _dropped, ...shrunk } = fresh(before);
    expect(keepIdentity(before as unknown as typeof shrunk, shrunk)).toEqual(shrunk);
    expect(keepIdentity({ v: null } as { v: unknown }, { v: 0 }).v).toBe(0);
  });
});

describe("withCreatedTask", () => {
  const list = [
    task("m", "Newer", { createdAt: 30 }),
    task("d", "Same instant", { createdAt: 20 }),
    task("k", "Same instant too", { createdAt: 20 }),
    task("a", "Older", { createdAt: 10 }),
  ];
  const before = { today: "2026-03-10", tasks: list } as unknown as BootstrapDto;

  it.each([
    ["the newest goes first", task("z", "New", { createdAt: 40 }), ["z", "m", "d", "k", "a"]],
    ["among tasks of its instant by id", task("g", "New", { createdAt: 20 }), ["m", "d", "g", "k", "a"]],
    ["after every newer task", task("b", "New", { createdAt: 15 }), ["m", "d", "k", "b", "a"]],
    ["last when it is the oldest", task("b", "New", { createdAt: 1 }), ["m", "d", "k", "a", "b"]],
    ["without an instant it counts as the newest", task("z", "New"), ["z", "m", "d", "k", "a"]],
    ["a record of its id is replaced", task("d", "Renamed", { createdAt: 20 }), ["m", "d", "k", "a"]],
  ])("%s", (_, created, order) => {
    const next = withCreatedTask(before, created);
    expect(next.tasks.map((t) => t.id)).toEqual(order);
    expect(next.tasks.find((t) => t.id === created.id)).toBe(created);
    for (const record of next.tasks) if (record !== created) expect(list).toContain(record);
    expect(before.tasks.map((t) => t.id)).toEqual(["m", "d", "k", "a"]);
  });
});
