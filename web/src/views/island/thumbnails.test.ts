import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { ThumbnailCache } from "./thumbnails";

let bridge: FakeBridge;
const revoked: string[] = [];
beforeEach(() => {
  bridge = installFakeBridge();
  let next = 0;
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:${(next += 1)}`);
  vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
  revoked.length = 0;
});
afterEach(() => removeFakeBridge());

describe("ThumbnailCache", () => {
  it("keeps the last 10 of 12 images, releasing the oldest first; a failed read stores nothing", async () => {
    const cache = new ThumbnailCache(10);
    bridge.respond("get_clipboard_image", () => [137, 80, 78, 71]);
    for (let i = 1; i <= 12; i += 1) await cache.load(`i${i}`);
    expect(cache.ids()).toEqual(["i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10", "i11", "i12"]);
    expect(revoked).toEqual(["blob:1", "blob:2"]);

    bridge.reject("get_clipboard_image", "clipboard_image_missing");
    expect(await cache.load("bad")).toBeNull();
    expect(cache.get("bad")).toBeUndefined();
  });

  it("reads an image once for concurrent callers and answers later calls from the cache", async () => {
    const cache = new ThumbnailCache(10);
    bridge.respond("get_clipboard_image", () => [1, 2, 3]);
    const [a, b] = await Promise.all([cache.load("x"), cache.load("x")]);
    await flush();
    expect(a).toBe(b);
    expect(await cache.load("x")).toBe(a);
    expect(bridge.commands().filter((c) => c === "get_clipboard_image")).toHaveLength(1);
  });
});
