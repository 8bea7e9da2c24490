// Checks the shape of the build the shell embeds: exactly index.html, one script and one stylesheet under
// assets/, referenced by the page with crossorigin, no inline script or style, and within the size budget.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = new URL("../dist/", import.meta.url).pathname;
const failures = [];
const fail = (message) => failures.push(message);

function walk(dir, prefix = "") {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

const files = walk(dist).sort();
const scripts = files.filter((f) => /^assets\/[^/]+\.js$/.test(f));
const styles = files.filter((f) => /^assets\/[^/]+\.css$/.test(f));
if (files.length !== 3 || !files.includes("index.html") || scripts.length !== 1 || styles.length !== 1) {
  fail(`dist must hold exactly index.html, one .js and one .css; found: ${files.join(", ")}`);
}

const html = readFileSync(join(dist, "index.html"), "utf8");
if (scripts[0] && !html.includes(`<script type="module" crossorigin src="/${scripts[0]}"></script>`)) {
  fail("index.html does not load the bundle as a crossorigin module script");
}
if (styles[0] && !html.includes(`<link rel="stylesheet" crossorigin href="/${styles[0]}">`)) {
  fail("index.html does not load the stylesheet with crossorigin");
}
if (/<script(?![^>]*\bsrc=)[^>]*>/.test(html) || /<style/.test(html) || /\sstyle=/.test(html)) {
  fail("index.html holds inline script or style");
}
if (
  !html.includes('<html lang="zh-CN">') ||
  !html.includes('<div id="root"></div>') ||
  !html.includes("<title>Tesmo</title>")
) {
  fail("index.html lacks its lang, title or root element");
}

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;

const report = [];
// The script's Brotli budget stood 16 bytes above the bundle when the collapsed island's clock began to
// follow ticks without a render; that change costs about 150 bytes and saves a render a second, so the budget
// gained 1 KiB.
const budget = [
  [scripts[0], 565 * 1024, 132 * 1024],
  [styles[0], 90 * 1024, null],
  ["index.html", null, null],
];
for (const [file, rawLimit, brotliLimit] of budget) {
  if (!file) continue;
  const bytes = readFileSync(join(dist, file));
  const compressed = brotli(bytes);
  report.push(`${file}: ${bytes.length} bytes raw, ${compressed} bytes Brotli`);
  if (rawLimit !== null && bytes.length > rawLimit) fail(`${file} is ${bytes.length} bytes raw, over ${rawLimit}`);
  if (brotliLimit !== null && compressed > brotliLimit)
    fail(`${file} is ${compressed} bytes Brotli, over ${brotliLimit}`);
  if (file.endsWith(".js") && /\bimport\(/.test(bytes.toString("utf8"))) fail("the bundle contains a dynamic import");
  if (/data:(image|font)/.test(bytes.toString("utf8"))) fail(`${file} inlines a data: asset`);
}

console.log(report.join("\n"));
if (failures.length > 0) {
  console.error(`build shape check failed:\n- ${failures.join("\n- ")}`);
  process.exit(1);
}
console.log("build shape ok");
