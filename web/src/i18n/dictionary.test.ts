import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { dictionary } from "./dictionary";
import { WEEKDAYS, searchKindLabels } from "./format";

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]!).sort();

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "test" ? [] : sources(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) && name !== "dictionary.ts" ? [path] : [];
  });
}

const literal = String.raw`"((?:[^"\\]|\\.)*)"`;
const CALLS = [
  new RegExp(String.raw`\btranslate\(\s*` + literal, "g"),
  new RegExp(String.raw`\btranslateIn\(\s*[^,]+,\s*` + literal, "g"),
  new RegExp(String.raw`\btranslatePlural\(\s*` + literal + String.raw`\s*,\s*` + literal, "g"),
  // message keys held in tables (errors) are written as [test, "key"] pairs
  new RegExp(String.raw`\),\s*` + literal + String.raw`\]`, "g"),
];

function keysUsedInSource(): Set<string> {
  const used = new Set<string>();
  for (const file of sources(join(__dirname, ".."))) {
    const text = readFileSync(file, "utf8");
    for (const pattern of CALLS) {
      for (const match of text.matchAll(pattern)) {
        for (const group of match.slice(1)) if (group !== undefined) used.add(JSON.parse(`"${group}"`) as string);
      }
    }
  }
  return used;
}

describe("dictionary", () => {
  it("has a Chinese rendering for every key that the source translates", () => {
    const used = keysUsedInSource();
    for (const key of [...WEEKDAYS, ...Object.values(searchKindLabels)]) used.add(key);
    expect(used.size).toBeGreaterThan(40);
    expect([...used].filter((key) => !(key in dictionary))).toEqual([]);
  });

  it("keeps every entry's placeholders identical to its key's", () => {
    const mismatched = Object.entries(dictionary).filter(
      ([key, zh]) => placeholders(key).join() !== placeholders(zh).join(),
    );
    expect(mismatched).toEqual([]);
  });

  it("renders every entry in Chinese, never empty", () => {
    expect(Object.entries(dictionary).filter(([, zh]) => zh.trim() === "")).toEqual([]);
    expect(Object.keys(dictionary).length).toBeGreaterThanOrEqual(922);
  });

  it("uses only the known placeholder names", () => {
    const known = new Set(
      "count title date duration app round time path goal pct total minutes h m done start end status days error metric backup kind label pending sec size licenses work short long version raw script keys what other summary eye water breathe query tag preset range full screen focus team timer backfill".split(
        " ",
      ),
    );
    const unknown = Object.keys(dictionary)
      .flatMap(placeholders)
      .filter((name) => !known.has(name));
    expect([...new Set(unknown)]).toEqual([]);
  });

  it("holds both members of every plural pair", () => {
    const pairs = [
      ["1 alert", "{count} alerts"],
      ["1 app", "{count} apps"],
      ["1 day", "{count} days"],
      ["1 glass logged today", "{count} glasses logged today"],
      ["1 item", "{count} items"],
      ["1 local item", "{count} local items"],
      ["1 rest", "{count} rests"],
      ["1 result", "{count} results"],
      ["1 session", "{count} sessions"],
      ["1 task", "{count} tasks"],
    ];
    expect(pairs.flat().filter((key) => !(key in dictionary))).toEqual([]);
  });
});
