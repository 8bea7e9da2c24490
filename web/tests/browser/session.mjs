// The set-up every browser test file shares: the built application served as the shell serves it, and one
// headless Chromium for the whole file, both ended after its last test.
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { startServer } from "./server.mjs";
import { findChromium } from "./support.mjs";

/** Registers the file's before/after hooks; the returned object holds `server` and `browser` once they ran. */
export function servedBrowser(dist) {
  const session = { server: null, browser: null };
  before(async () => {
    session.server = await startServer(dist);
    session.browser = await chromium.launch({ executablePath: findChromium(), headless: true });
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}
