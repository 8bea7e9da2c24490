// Serves the built dist/ on the loopback address the way the shell serves its asset table: fallbacks to
// /index.html, and the release content-security policy (with the bundle's hash) on every HTML page.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export function releasePolicy(scriptHash) {
  return [
    "default-src 'none'",
    `script-src 'self' ${scriptHash}`,
    "style-src 'self'",
    "img-src 'self' blob:",
    "connect-src ipc: http://ipc.localhost",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-src 'none'",
    "object-src 'none'",
  ].join("; ");
}

export function startServer(dist) {
  const assets = new Map();
  assets.set("/index.html", readFileSync(join(dist, "index.html")));
  for (const name of readdirSync(join(dist, "assets")))
    assets.set(`/assets/${name}`, readFileSync(join(dist, "assets", name)));
  const bundle = [...assets.keys()].find((path) => path.endsWith(".js"));
  const hash = `'sha256-${createHash("sha256").update(assets.get(bundle)).digest("base64")}'`;
  const policy = releasePolicy(hash);

  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
    if (path === "/" || path === "") path = "/index.html";
    const found = [path, `${path}.html`, `${path}/index.html`, "/index.html"].find((candidate) =>
      assets.has(candidate),
    );
    const type = TYPES[extname(found)] ?? "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type === "text/html") headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    response.end(assets.get(found));
  });

  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ origin: `http://127.0.0.1:${port}`, policy, close: () => new Promise((done) => server.close(done)) });
    });
  });
}
