// @vitest-environment node
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

// The safety rules of the views are lint rules (eslint.config.js), checked on every source by scripts/test-web.
// These cases make sure each rule still fires, so that a change of the configuration cannot quietly drop one.
const eslint = new ESLint({ cwd: new URL("..", import.meta.url).pathname });

async function rulesHit(code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: "src/views/Probe.tsx" });
  return (result?.messages ?? []).map((message) => message.ruleId ?? "parse error");
}

// Loading the linter and its TypeScript parser takes a while on a busy machine; the cases are not about speed.
describe("lint rules of the views", { timeout: 60_000 }, () => {
  it.each([
    [
      "an HTML sink in JSX",
      "export const A = (t: string) => <p dangerouslySetInnerHTML={{ __html: t }} />;",
      "no-restricted-syntax",
    ],
    ["innerHTML", "export const f = (e: Element, t: string) => { e.innerHTML = t; };", "no-restricted-properties"],
    ["outerHTML", "export const f = (e: Element, t: string) => { e.outerHTML = t; };", "no-restricted-properties"],
    [
      "insertAdjacentHTML",
      'export const f = (e: Element, t: string) => e.insertAdjacentHTML("beforeend", t);',
      "no-restricted-properties",
    ],
    ["document.write", "export const f = (t: string) => document.write(t);", "no-restricted-properties"],
    [
      "a parsed fragment",
      "export const f = (r: Range, t: string) => r.createContextualFragment(t);",
      "no-restricted-properties",
    ],
    [
      "a style attribute",
      'export const f = (e: Element) => e.setAttribute("style", "color: red");',
      "no-restricted-syntax",
    ],
    ["local storage", 'export const f = () => localStorage.getItem("k");', "no-restricted-globals"],
    [
      "session storage on window",
      'export const f = () => window.sessionStorage.getItem("k");',
      "no-restricted-properties",
    ],
    ["a cookie", "export const f = () => document.cookie;", "no-restricted-properties"],
    ["fetch", 'export const f = () => fetch("/x");', "no-restricted-globals"],
    ["XMLHttpRequest", "export const f = () => new XMLHttpRequest();", "no-restricted-globals"],
    ["a WebSocket", 'export const f = () => new WebSocket("ws://x");', "no-restricted-globals"],
    ["a dynamic import", 'export const f = () => import("./x");', "no-restricted-syntax"],
    ["a polling timer", "export const f = () => setInterval(() => undefined, 1000);", "no-restricted-globals"],
    [
      "a polling timer on window",
      "export const f = () => window.setInterval(() => undefined, 1000);",
      "no-restricted-properties",
    ],
    [
      "a hook called conditionally",
      'import { useState } from "react";\nexport function A({ on }: { on: boolean }) { if (on) useState(0); return null; }',
      "react-hooks/rules-of-hooks",
    ],
  ])("rejects %s", async (_, code, rule) => {
    expect(await rulesHit(code)).toContain(rule);
  });

  it("accepts text, styles through the style property and one-shot timers", async () => {
    const code = [
      "export const A = ({ t }: { t: string }) => <p style={{ color: 'red' }}>{t}</p>;",
      "export const f = (e: HTMLElement, t: string) => { e.textContent = t; window.setTimeout(() => undefined, 10); };",
    ].join("\n");
    expect(await rulesHit(code)).toEqual([]);
  });
});
