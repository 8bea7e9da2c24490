import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// User text (task titles, clipboard content, application names, file names, raw error texts) is only ever
// rendered as text nodes. No source file may reach an HTML sink, and nothing may store or fetch.
const FORBIDDEN = [
  /dangerouslySetInnerHTML/,
  /\.innerHTML\b/,
  /\.outerHTML\b/,
  /insertAdjacentHTML/,
  /document\.write/,
  /createContextualFragment/,
  /setAttribute\(\s*["']style["']/,
  /\blocalStorage\b|\bsessionStorage\b|document\.cookie/,
  /\bfetch\(|XMLHttpRequest|WebSocket\(/,
  /\bimport\(/,
  /setInterval\(/,
];

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("source safety", () => {
  it("has no HTML sink, storage, network, dynamic import or polling timer", () => {
    const hits = sources(__dirname).flatMap((file) => {
      const text = readFileSync(file, "utf8");
      return FORBIDDEN.filter((pattern) => pattern.test(text)).map((pattern) => `${file}: ${pattern}`);
    });
    expect(hits).toEqual([]);
  });
});
