import { useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from "react";
import { api, pngBlob } from "../lib/api";
import { SubscriptionSet } from "../lib/subscriptions";
import type { ClipboardItemDto, ClipboardKind, ClipboardSettingsDto } from "../lib/types";
import { useLatest } from "../lib/useLatest";
import { describeError } from "../i18n/errors";
import { clipboardPreviewLabel } from "../i18n/format";
import { localeTag } from "../i18n/language";
import { translate, translatePlural } from "../i18n/translate";
import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { WindowedList } from "./shared/WindowedList";
import "./ClipboardView.css";

export type ClipboardFilter = "all" | ClipboardKind | "pinned";

export const CLIPBOARD_FILTERS: ReadonlyArray<[ClipboardFilter, string]> = [
  ["all", "All"],
  ["text", "Text"],
  ["link", "Links"],
  ["image", "Images"],
  ["pinned", "Pinned"],
];

/** How many list thumbnails the view keeps decoded. */
export const THUMBNAIL_CACHE_SIZE = 40;

export function clipboardKindLabel(kind: string): string {
  if (kind === "link") return translate("Links");
  if (kind === "image") return translate("Images");
  return translate("Text");
}

/** The new selection a step of +1 or −1 away from `selectedId`, wrapping at both ends. */
export function stepSelection(items: readonly ClipboardItemDto[], selectedId: string | null, step: 1 | -1) {
  if (items.length === 0) return null;
  const found = items.findIndex((item) => item.id === selectedId);
  const from = found < 0 ? 0 : found;
  return items[(from + step + items.length) % items.length]!.id;
}

/** An object URL for PNG bytes from a command, or null when the reply holds none. */
function imageUrl(bytes: unknown): string | null {
  const blob = pngBlob(bytes);
  return blob ? URL.createObjectURL(blob) : null;
}

/**
 * Decoded list thumbnails by item id, at most `THUMBNAIL_CACHE_SIZE`: the entry inserted first goes first, and its
 * object URL is released with it.
 */
export class ThumbnailCache {
  private readonly urls = new Map<string, string>();
  private readonly loading = new Set<string>();

  get(id: string): string | undefined {
    return this.urls.get(id);
  }

  /** Reads the image of `id` unless it is cached or on its way; `done` runs once it is stored. */
  load(id: string, done: () => void): void {
    if (this.urls.has(id) || this.loading.has(id)) return;
    this.loading.add(id);
    api.getClipboardImage(id).then(
      (bytes) => {
        if (!this.loading.delete(id)) return;
        const url = imageUrl(bytes);
        if (url === null) return;
        while (this.urls.size >= THUMBNAIL_CACHE_SIZE) {
          const [oldest, oldUrl] = this.urls.entries().next().value as [string, string];
          this.urls.delete(oldest);
          URL.revokeObjectURL(oldUrl);
        }
        this.urls.set(id, url);
        done();
      },
      () => this.loading.delete(id),
    );
  }

  dispose(): void {
    this.loading.clear();
    for (const url of this.urls.values()) URL.revokeObjectURL(url);
    this.urls.clear();
  }
}

function Glyph({ name }: { name: "play" | "pause" | "gear" | "close" | "trash" }) {
  const paths: Record<typeof name, ReactElement> = {
    play: <path d="M5 3.5v9l7-4.5z" fill="currentColor" stroke="none" />,
    pause: <path d="M5.5 3.5v9M10.5 3.5v9" />,
    gear: (
      <>
        <circle cx="8" cy="8" r="2" />
        <path d="M8 2v2M8 12v2M2 8h2M12 8h2M3.8 3.8l1.4 1.4M10.8 10.8l1.4 1.4M3.8 12.2l1.4-1.4M10.8 5.2l1.4-1.4" />
      </>
    ),
    close: <path d="M4.5 4.5l7 7M11.5 4.5l-7 7" />,
    trash: <path d="M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.6 8.5h5.8l.6-8.5M7 7v4M9 7v4" />,
  };
  return (
    <svg
      width="14"
      height="14"
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.5"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {paths[name]}
    </svg>
  );
}

function timeLabel(createdAt: number): string {
  if (!createdAt) return "";
  return new Intl.DateTimeFormat(localeTag(), { hour: "2-digit", minute: "2-digit" }).format(
    new Date(createdAt * 1000),
  );
}

function inTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

interface ThumbProps {
  id: string;
  cache: ThumbnailCache;
}

function Thumb({ id, cache }: ThumbProps) {
  const [loaded, setLoaded] = useState<{ id: string; url: string } | null>(null);
  useEffect(() => {
    let live = true;
    cache.load(id, () => {
      const url = cache.get(id);
      if (live && url !== undefined) setLoaded({ id, url });
    });
    return () => {
      live = false;
    };
  }, [id, cache]);
  const url = loaded?.id === id ? loaded.url : cache.get(id);
  return url === undefined ? (
    <span className="clipboard-thumb clipboard-thumb-empty" aria-hidden="true" />
  ) : (
    <img className="clipboard-thumb" src={url} alt="" />
  );
}

/**
 * The page of the clipboard window: the history newest first with pinned items on top, filtered, searched and
 * previewed, with copy back, pin, delete and clear, and the recording switches. It tells the window whether it
 * can be compact. It follows only the system appearance.
 */
export function ClipboardView() {
  useInterfaceLanguage();
  const [settings, storeSettings] = useState<ClipboardSettingsDto | null>(null);
  // Each value a switch's reply or a change event brings is newer than any read asked before it: a read answered
  // after one of them (enable, then the read from the start comes back off) must not put the older value back.
  const settingsChanges = useRef(0);
  const setSettings = useCallback((value: ClipboardSettingsDto) => {
    ++settingsChanges.current;
    storeSettings(value);
  }, []);
  const [items, setItems] = useState<ClipboardItemDto[]>([]);
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<ClipboardFilter>("all");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [previewImage, setPreviewImage] = useState<{ key: string; url: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const alive = useRef(true);
  const listSeq = useRef(0);
  const cache = useMemo(() => new ThumbnailCache(), []);

  const selected = items.find((item) => item.id === selectedId) ?? items[0] ?? null;
  const disabled = settings === null || !settings.enabled;
  const paused = settings?.paused === true;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      cache.dispose();
    };
  }, [cache]);

  // Every read of the list gets a number; only the reply to the latest one may replace the list, so the list
  // always matches what the search field holds, however the replies to fast typing overtake each other.
  const readList = useCallback((text: string, shown: ClipboardFilter) => {
    const mine = ++listSeq.current;
    const kind = shown === "text" || shown === "link" || shown === "image" ? shown : null;
    api.listClipboardItems(text, kind, shown === "pinned").then(
      (reply) => {
        if (!alive.current || mine !== listSeq.current) return;
        const list = Array.isArray(reply) ? reply : [];
        setItems(list);
        setSelectedId((current) =>
          current !== null && list.some((item) => item.id === current) ? current : (list[0]?.id ?? null),
        );
        setError(null);
      },
      (failure) => {
        if (alive.current && mine === listSeq.current) setError(describeError(failure));
      },
    );
  }, []);

  const refresh = () => readList(query, filter);
  const latestRefresh = useLatest(refresh);

  // Step 1: the settings and the list, at mount and at every change of the filter or the query.
  useEffect(() => {
    const asked = settingsChanges.current;
    api.getClipboardSettings().then(
      (reply) => alive.current && asked === settingsChanges.current && storeSettings(reply),
      (failure) => alive.current && setError(describeError(failure)),
    );
    readList(query, filter);
  }, [query, filter, readList]);

  // The events act on the filter and query of the moment through `refresh`, so one subscription serves them all.
  useEffect(() => {
    const set = new SubscriptionSet();
    set.add(api.onClipboardChanged(set.guard(() => latestRefresh.current())));
    set.add(
      api.onClipboardSettingsChanged(
        set.guard((payload) => {
          if (payload !== null && typeof payload === "object") setSettings(payload);
        }),
      ),
    );
    return () => set.dispose();
  }, [latestRefresh, setSettings]);

  // The search field takes the focus as soon as it is drawn (once the settings say recording is on).
  useEffect(() => {
    if (!disabled) searchRef.current?.focus();
  }, [disabled]);

  // Step 6: compact reporting, once the settings are known.
  const count = items.length;
  useEffect(() => {
    if (settings === null) return;
    api.setClipboardWindowCompact(!settings.enabled || count === 0).catch(() => undefined);
  }, [settings, count]);

  // Step 2: the preview image of the selected item.
  // The image is keyed by the item and its image flag, so a reply for another selection is never shown.
  const previewKey = selected?.hasImage ? `${selected.id}:image` : null;
  const preview = previewImage !== null && previewImage.key === previewKey ? previewImage.url : null;
  useEffect(() => {
    if (previewKey === null) return;
    let url: string | null = null;
    let live = true;
    api.getClipboardImage(previewKey.slice(0, -":image".length)).then(
      (bytes) => {
        if (!live) return;
        url = imageUrl(bytes);
        if (url !== null) setPreviewImage({ key: previewKey, url });
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (url !== null) URL.revokeObjectURL(url);
    };
  }, [previewKey]);

  const act = useCallback(async (work: () => Promise<unknown>, after?: () => void) => {
    setBusy(true);
    try {
      await work();
      if (!alive.current) return;
      setError(null);
      after?.();
    } catch (failure) {
      if (alive.current) setError(describeError(failure));
    } finally {
      if (alive.current) setBusy(false);
    }
  }, []);

  const copy = () => {
    if (selected) void act(() => api.copyClipboardItem(selected.id, false));
  };
  const togglePin = () => {
    if (selected) void act(() => api.toggleClipboardPin(selected.id), refresh);
  };
  const remove = () => {
    if (selected) void act(() => api.deleteClipboardItem(selected.id), refresh);
  };
  const clear = (keepPinned: boolean) => {
    if (!selected) return;
    const question = keepPinned
      ? translate("Clear unpinned clipboard history?")
      : translate("Clear all clipboard history?");
    if (!window.confirm(question)) return;
    void act(() => api.clearClipboardHistory(keepPinned), refresh);
  };
  const close = () => void api.closeClipboardWindow().catch(() => undefined);
  const step = (by: 1 | -1) => setSelectedId(stepSelection(items, selected?.id ?? null, by));

  // Step 5: the window's keys, acting on the state of the moment.
  const keyActions = useLatest({ close, step, copy, togglePin, remove });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const on = keyActions.current;
      if (event.key === "Escape") {
        event.preventDefault();
        on.close();
        return;
      }
      if (inTextField(event.target)) return;
      const action: Record<string, () => void> = {
        ArrowDown: () => on.step(1),
        ArrowUp: () => on.step(-1),
        Enter: on.copy,
        p: on.togglePin,
        P: on.togglePin,
        Backspace: on.remove,
        Delete: on.remove,
      };
      const run = Object.prototype.hasOwnProperty.call(action, event.key) ? action[event.key] : undefined;
      if (run === undefined) return;
      event.preventDefault();
      run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keyActions]);

  const enable = () =>
    void act(async () => {
      const reply = await api.setClipboardEnabled(true);
      if (alive.current) setSettings(reply);
    }, refresh);
  const togglePause = () =>
    void act(async () => {
      const reply = await api.setClipboardPaused(!paused);
      if (alive.current) setSettings(reply);
    });
  const resume = () =>
    api.setClipboardPaused(false).then(
      (reply) => alive.current && setSettings(reply),
      () => undefined,
    );
  const openSettings = () => {
    api.openMainWindow("settings:general").catch(() => undefined);
    close();
  };

  const subtitle = disabled
    ? translate("Not Enabled")
    : paused
      ? translate("Recording paused")
      : translatePlural("1 local item", "{count} local items", count);

  const renderItem = (item: ClipboardItemDto) => (
    <button
      type="button"
      className={`clipboard-item${item.id === selected?.id ? " selected" : ""}`}
      onClick={() => setSelectedId(item.id)}
      onDoubleClick={() => api.copyClipboardItem(item.id, false).catch(() => undefined)}
    >
      {item.kind === "image" ? (
        <Thumb id={item.id} cache={cache} />
      ) : (
        <span className={`clipboard-kind kind-${item.kind}`}>{clipboardKindLabel(item.kind)}</span>
      )}
      <span className="clipboard-item-text">
        <span className="clipboard-item-preview">{clipboardPreviewLabel(item)}</span>
        <small className="clipboard-item-meta">
          {item.pinned ? `${translate("Pinned ·")} ` : ""}
          {item.sourceAppName || translate("Unknown Source")}
          {" · "}
          {timeLabel(item.createdAt)}
        </small>
      </span>
    </button>
  );

  return (
    <div className="clipboard-shell" data-view="clipboard">
      <header className="clipboard-header" data-drag-region="">
        <div className="clipboard-title">
          <h1>{translate("Clipboard")}</h1>
          <p className="clipboard-subtitle">{subtitle}</p>
        </div>
        <div className="clipboard-header-actions">
          <button
            type="button"
            className="button ghost icon-button"
            aria-label={paused ? translate("Resume Clipboard Recording") : translate("Pause Clipboard Recording")}
            title={paused ? translate("Resume Recording") : translate("Pause Recording")}
            disabled={busy || disabled}
            onClick={togglePause}
          >
            <Glyph name={paused ? "play" : "pause"} />
          </button>
          <button
            type="button"
            className="button ghost icon-button"
            aria-label={translate("Clipboard Settings")}
            title={translate("Open Settings")}
            onClick={openSettings}
          >
            <Glyph name="gear" />
          </button>
          <button
            type="button"
            className="button ghost icon-button"
            aria-label={translate("Close Clipboard")}
            title={translate("Close")}
            onClick={close}
          >
            <Glyph name="close" />
          </button>
        </div>
      </header>

      {disabled ? (
        <section className="clipboard-off">
          <h2>{translate("Clipboard History Is Off by Default")}</h2>
          <p>
            {translate(
              "When on, text, links, and images are recorded locally. Nothing is uploaded and no keystrokes are captured.",
            )}
          </p>
          <button type="button" className="button primary" disabled={busy} onClick={enable}>
            {translate("Enable Clipboard History")}
          </button>
        </section>
      ) : (
        <>
          <div className="clipboard-controls">
            <input
              ref={searchRef}
              type="search"
              className="clipboard-search"
              placeholder={translate("Search clipboard content…")}
              aria-label={translate("Search Clipboard History")}
              value={query}
              onChange={(event) => setQuery(event.target.value)}
            />
            <div className="clipboard-filters segmented" role="tablist" aria-label={translate("Clipboard Filter")}>
              {CLIPBOARD_FILTERS.map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  aria-selected={filter === value}
                  className={filter === value ? "active" : undefined}
                  onClick={() => setFilter(value)}
                >
                  {translate(label)}
                </button>
              ))}
            </div>
          </div>
          {paused && (
            <div className="clipboard-paused">
              <span>{translate("Recording is paused. Existing history remains available.")}</span>
              <button type="button" className="button soft" onClick={resume}>
                {translate("Resume Recording")}
              </button>
            </div>
          )}
          <div className="clipboard-body">
            <div className="clipboard-list" aria-label={translate("Clipboard History")}>
              {items.length === 0 ? (
                <p className="clipboard-empty">
                  {query !== "" ? translate("No matching clipboard items.") : translate("No clipboard history yet.")}
                </p>
              ) : (
                <WindowedList
                  items={items}
                  itemKey={itemId}
                  renderItem={renderItem}
                  estimateSize={52}
                  scroll="own"
                  className="clipboard-list-scroll"
                  revealKey={selected?.id ?? null}
                />
              )}
            </div>
            {selected && (
              <section className="clipboard-preview" aria-label={translate("Content Preview")}>
                <div className="clipboard-preview-head">
                  <span>{translate("{kind} preview", { kind: clipboardKindLabel(selected.kind) })}</span>
                  <span>{`${selected.byteSize} B`}</span>
                </div>
                <div className="clipboard-preview-content">
                  {selected.kind === "image" ? (
                    preview !== null ? (
                      <img src={preview} alt={translate("Clipboard Image Preview")} />
                    ) : (
                      <p className="clipboard-loading">{translate("Loading image…")}</p>
                    )
                  ) : (
                    <pre>{selected.content || clipboardPreviewLabel(selected)}</pre>
                  )}
                </div>
                <div className="clipboard-preview-actions">
                  <button type="button" className="button primary" disabled={busy} onClick={copy}>
                    {translate("Copy")}
                  </button>
                  <button type="button" className="button" disabled={busy} onClick={togglePin}>
                    {selected.pinned ? translate("Unpin") : translate("Pin")}
                  </button>
                  <button
                    type="button"
                    className="button ghost icon-button"
                    aria-label={translate("Delete Item")}
                    disabled={busy}
                    onClick={remove}
                  >
                    <Glyph name="trash" />
                  </button>
                </div>
                <details className="clipboard-more">
                  <summary>{translate("More actions")}</summary>
                  <div className="clipboard-more-actions">
                    <button type="button" className="button" disabled={busy} onClick={() => clear(true)}>
                      {translate("Clear Unpinned")}
                    </button>
                    <button type="button" className="button" disabled={busy} onClick={() => clear(false)}>
                      {translate("Clear All")}
                    </button>
                  </div>
                </details>
              </section>
            )}
          </div>
        </>
      )}
      {error !== null && <p className="error clipboard-error">{error}</p>}
    </div>
  );
}

const itemId = (item: ClipboardItemDto) => item.id;
