import { api, pngBlob } from "../../lib/api";

/**
 * Loaded clipboard thumbnails by item id, kept across openings of the island's clipboard panel. Holds at most
 * `limit` images; the oldest entry (first inserted) goes first and its object URL is released.
 */
export class ThumbnailCache {
  private readonly entries = new Map<string, string>();
  private readonly loading = new Map<string, Promise<string | null>>();

  constructor(private readonly limit: number) {}

  get(id: string): string | undefined {
    return this.entries.get(id);
  }

  ids(): string[] {
    return [...this.entries.keys()];
  }

  private store(id: string, url: string): void {
    const old = this.entries.get(id);
    if (old !== undefined) {
      URL.revokeObjectURL(old);
      this.entries.delete(id);
    }
    while (this.entries.size >= this.limit) {
      const [oldestId, oldestUrl] = this.entries.entries().next().value as [string, string];
      URL.revokeObjectURL(oldestUrl);
      this.entries.delete(oldestId);
    }
    this.entries.set(id, url);
  }

  /** The image of `id`: from the cache, else read once (concurrent callers share the read); null on failure. */
  load(id: string): Promise<string | null> {
    const cached = this.entries.get(id);
    if (cached !== undefined) return Promise.resolve(cached);
    const pending = this.loading.get(id);
    if (pending) return pending;
    const read = api.getClipboardImage(id).then(
      (bytes) => {
        this.loading.delete(id);
        const blob = pngBlob(bytes);
        if (!blob) return null;
        const url = URL.createObjectURL(blob);
        this.store(id, url);
        return url;
      },
      () => {
        this.loading.delete(id);
        return null;
      },
    );
    this.loading.set(id, read);
    return read;
  }

  clear(): void {
    for (const url of this.entries.values()) URL.revokeObjectURL(url);
    this.entries.clear();
  }
}
