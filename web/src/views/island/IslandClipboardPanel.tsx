import { useCallback, useEffect, useRef, useState } from "react";
import { describeError } from "../../i18n/errors";
import { clipboardPreviewLabel } from "../../i18n/format";
import { localeTag } from "../../i18n/language";
import { translate } from "../../i18n/translate";
import { api } from "../../lib/api";
import { SubscriptionSet } from "../../lib/subscriptions";
import type { ClipboardItemDto, ClipboardSettingsDto } from "../../lib/types";
import { useLatest } from "../../lib/useLatest";
import type { IslandKind } from "./model";
import type { ThumbnailCache } from "./thumbnails";

export const SEARCH_SETTLE_MS = 140;

export interface IslandClipboardPanelProps {
  statusKind: IslandKind;
  statusLabel: string;
  statusMetric: string;
  sessionRunning: boolean;
  notchWidth: number;
  thumbnails: ThumbnailCache;
  onClose: () => void;
  onOpenSettings: () => void;
  onCopied: () => void;
  /** Told whether the panel has no list to show, so the island can shrink its surface. */
  onEmptyChange?: (empty: boolean) => void;
}

function inTextField(): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement)) return false;
  return active.tagName === "INPUT" || active.tagName === "TEXTAREA" || active.isContentEditable;
}

function timeOfDay(createdAt: number): string {
  if (!createdAt) return "";
  return new Intl.DateTimeFormat(localeTag(), { hour: "2-digit", minute: "2-digit" }).format(
    new Date(createdAt * 1000),
  );
}

const KIND_LABEL = { link: "Links", image: "Images", text: "Text" } as const;

function Thumbnail({ id, cache }: { id: string; cache: ThumbnailCache }) {
  const [url, setUrl] = useState<string | null>(() => cache.get(id) ?? null);
  useEffect(() => {
    let shown = true;
    if (cache.get(id) === undefined) {
      cache.load(id).then((loaded) => {
        if (shown && loaded) setUrl(loaded);
      });
    }
    return () => {
      shown = false;
    };
  }, [id, cache]);
  if (!url) return <span className="island-utility-thumb is-loading" aria-hidden="true" />;
  return <img className="island-utility-thumb" src={url} alt="" />;
}

function KindGlyph({ kind }: { kind: ClipboardItemDto["kind"] }) {
  if (kind === "text") return <span className="island-utility-glyph is-text">Aa</span>;
  return (
    <span className={`island-utility-glyph is-${kind}`} aria-hidden="true">
      <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8}>
        {kind === "link" ? (
          <path d="M7 17 17 7M9 7h8v8" strokeLinecap="round" strokeLinejoin="round" />
        ) : (
          <>
            <rect x={4} y={5} width={16} height={14} rx={2} />
            <path d="m6 17 4.5-5 3.5 3.5 2-2 2.5 3.5" strokeLinejoin="round" />
          </>
        )}
      </svg>
    </span>
  );
}

/** The island's compact clipboard history: recent items, a search, keyboard selection and copying back. */
export function IslandClipboardPanel(props: IslandClipboardPanelProps) {
  const { onClose, onCopied } = props;
  const [settings, setSettings] = useState<ClipboardSettingsDto | null>(null);
  const [items, setItems] = useState<ClipboardItemDto[]>([]);
  const [selected, setSelected] = useState(0);
  const [query, setQuery] = useState("");
  const [searchOpen, setSearchOpen] = useState(false);
  const [loading, setLoading] = useState(true);
  const [copying, setCopying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const searchField = useRef<HTMLInputElement | null>(null);
  const alive = useRef(true);
  const readSeq = useRef(0);
  const latestRef = useLatest({ query, items, selected, copying, settings });

  // Only the newest read may fill the list: with a read per settled query, an older reply can arrive last.
  const readList = useCallback(() => {
    const seq = ++readSeq.current;
    const trimmed = latestRef.current.query.trim();
    api.listClipboardItems(trimmed === "" ? null : trimmed, null, false).then(
      (reply) => {
        if (!alive.current || seq !== readSeq.current) return;
        const list = Array.isArray(reply) ? reply : [];
        setItems(list);
        setSelected((index) => (list.length === 0 ? 0 : Math.min(index, list.length - 1)));
        setError(null);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!alive.current || seq !== readSeq.current) return;
        setError(describeError(failure));
        setLoading(false);
      },
    );
  }, [latestRef]);

  useEffect(() => {
    alive.current = true;
    api.getClipboardSettings().then(
      (reply) => {
        if (alive.current) setSettings(reply);
      },
      (failure: unknown) => {
        if (alive.current) setError(describeError(failure));
      },
    );
    readList();
    const set = new SubscriptionSet();
    set.add(api.onClipboardChanged(set.guard(() => readList())));
    return () => {
      alive.current = false;
      set.dispose();
    };
  }, [readList]);

  // Every change of the query (and the first drawing) reads again once typing settles.
  useEffect(() => {
    const timer = window.setTimeout(readList, SEARCH_SETTLE_MS);
    return () => window.clearTimeout(timer);
  }, [query, readList]);

  const copyItem = useCallback(
    (item: ClipboardItemDto) => {
      setCopying(true);
      setError(null);
      api.copyClipboardItem(item.id, false).then(
        () => {
          if (alive.current) onCopied();
        },
        (failure: unknown) => {
          if (!alive.current) return;
          setError(describeError(failure));
          setCopying(false);
        },
      );
    },
    [onCopied],
  );

  const copySelected = useCallback(() => {
    const { items: list, selected: index, copying: inFlight, settings: s } = latestRef.current;
    const item = list[index];
    if (!item || inFlight || s?.enabled !== true) return;
    copyItem(item);
  }, [copyItem, latestRef]);

  const focusSearchSoon = () => window.setTimeout(() => searchField.current?.focus(), 0);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const typing = inTextField();
      if (event.key === "Escape") {
        event.preventDefault();
        if (typing && searchOpen) {
          setSearchOpen(false);
          setQuery("");
        } else onClose();
        return;
      }
      if (typing) return;
      if (event.key === "/") {
        event.preventDefault();
        setSearchOpen(true);
        focusSearchSoon();
      } else if (event.key === "ArrowDown") {
        event.preventDefault();
        setSelected((index) => Math.min(index + 1, Math.max(0, latestRef.current.items.length - 1)));
      } else if (event.key === "ArrowUp") {
        event.preventDefault();
        setSelected((index) => Math.max(0, index - 1));
      } else if (event.key === "Enter") {
        event.preventDefault();
        copySelected();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [copySelected, latestRef, onClose, searchOpen]);

  const empty = settings !== null && (settings.enabled !== true || (!loading && items.length === 0));
  const { onEmptyChange } = props;
  useEffect(() => onEmptyChange?.(empty), [empty, onEmptyChange]);

  const label = props.statusLabel.split("·")[0]!.trim() || props.statusLabel;
  const enabled = settings?.enabled === true;
  const hasSelection = enabled && items.length > 0 && items[selected] !== undefined;

  let body;
  if (settings === null) {
    body = (
      <>
        {error !== null ? (
          <div className="island-utility-error" role="alert">
            {error}
          </div>
        ) : null}
        <div className="island-utility-empty">{translate("Loading clipboard settings…")}</div>
      </>
    );
  } else if (!enabled) {
    body = (
      <div className="island-utility-empty">
        <strong>{translate("Clipboard History Is Off")}</strong>
        <span>{translate("Off by default. When on, text, links, and images are stored on this computer only.")}</span>
        <button type="button" className="island-button is-ghost" onClick={props.onOpenSettings}>
          {translate("Open Settings")}
        </button>
      </div>
    );
  } else {
    body = (
      <>
        {searchOpen ? (
          <input
            ref={searchField}
            className="island-utility-search"
            type="search"
            placeholder={translate("Search clipboard…")}
            aria-label={translate("Search Clipboard")}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
        ) : null}
        {settings.paused ? (
          <div className="island-utility-note">
            {translate("Recording paused · existing items can still be copied")}
          </div>
        ) : null}
        {error !== null ? (
          <div className="island-utility-error" role="alert">
            {error}
          </div>
        ) : null}
        {loading ? (
          <div className="island-utility-empty">{translate("Loading local history…")}</div>
        ) : items.length === 0 ? (
          <div className="island-utility-empty">
            {query !== "" ? (
              <>
                <strong>{translate("No matching items")}</strong>
                <span>{translate("Try another keyword.")}</span>
              </>
            ) : (
              <>
                <strong>{translate("No clipboard history yet")}</strong>
                <span>{translate("Text, links, and images you copy will appear here.")}</span>
              </>
            )}
          </div>
        ) : (
          <div className="island-utility-list" role="listbox" aria-label={translate("Clipboard History")}>
            {items.map((item, index) => {
              const summary = clipboardPreviewLabel(item) || translate("No summary");
              const source = item.sourceAppName ? item.sourceAppName : translate("Unknown Source");
              return (
                <button
                  key={item.id}
                  type="button"
                  role="option"
                  aria-selected={index === selected}
                  className={index === selected ? "island-utility-item is-selected" : "island-utility-item"}
                  onClick={() => setSelected(index)}
                  onDoubleClick={() => {
                    setSelected(index);
                    copyItem(item);
                  }}
                >
                  {item.kind === "image" ? (
                    <Thumbnail id={item.id} cache={props.thumbnails} />
                  ) : (
                    <KindGlyph kind={item.kind} />
                  )}
                  <span className="island-utility-text">
                    <span className="island-utility-summary">{summary}</span>
                    <span className="island-utility-meta">
                      {`${source} · ${timeOfDay(item.createdAt)}`}
                      {item.pinned ? ` ${translate("· Pinned")}` : ""}
                    </span>
                  </span>
                  <span className="island-utility-kind">{translate(KIND_LABEL[item.kind] ?? "Text")}</span>
                </button>
              );
            })}
          </div>
        )}
      </>
    );
  }

  return (
    <div className="island-utility-canvas">
      <div className="island-utility-header">
        <span className="island-utility-status">
          <span
            className={`island-utility-status-dot is-${props.statusKind}${props.sessionRunning ? " is-running" : ""}`}
          />
          <span>{label}</span>
          <span>·</span>
          <span>{props.statusMetric}</span>
        </span>
        <span className="island-notch-spacer" style={{ width: `${props.notchWidth}px` }} aria-hidden="true" />
        {enabled ? (
          <button
            type="button"
            className="island-link-button"
            onClick={() => {
              api.openClipboardWindow().catch(() => undefined);
              onClose();
            }}
          >
            {translate("Full History")}
          </button>
        ) : (
          <span />
        )}
      </div>
      <div className="island-utility-title">
        <h2 className="island-utility-heading">
          {translate("Clipboard")} <span>{translate("Recently Copied")}</span>
        </h2>
        <span className="island-utility-tools">
          {enabled ? (
            <button
              type="button"
              className={searchOpen ? "island-icon-button is-open" : "island-icon-button"}
              aria-label={translate("Search Clipboard")}
              aria-expanded={searchOpen}
              onClick={() => {
                const open = !searchOpen;
                setSearchOpen(open);
                if (open) focusSearchSoon();
              }}
            >
              <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}>
                <circle cx={11} cy={11} r={6.5} />
                <path d="m16 16 4.5 4.5" strokeLinecap="round" />
              </svg>
            </button>
          ) : null}
          <button
            type="button"
            className="island-icon-button"
            aria-label={translate("Back to Activity")}
            title={translate("Back to Activity")}
            onClick={onClose}
          >
            <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}>
              <path d="m6 15 6-6 6 6" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          </button>
        </span>
      </div>
      <div className="island-utility-body">{body}</div>
      <div className="island-utility-footer">
        <span>{translate(hasSelection ? "↑↓ Select · Return Copy · Esc Back" : "Esc Back")}</span>
        {hasSelection ? (
          <button type="button" className="island-button is-orange" disabled={copying} onClick={() => copySelected()}>
            {translate("Copy")}
          </button>
        ) : null}
      </div>
    </div>
  );
}
