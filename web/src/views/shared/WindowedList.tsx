import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type ReactNode,
} from "react";

export interface WindowedListProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  /** The expected height of one item in px; items are measured once drawn. */
  estimateSize: number;
  className?: string;
  /**
   * "own": the list is its own scroll box (its class bounds its height); "frame": it scrolls with the nearest
   * ancestor marked `data-scroll-frame`, below whatever stands above it there.
   */
  scroll: "own" | "frame";
  overscan?: number;
  /** The key of an item to keep in view: whenever it changes, the list scrolls just far enough to show it. */
  revealKey?: string | null;
}

const FRAME = "[data-scroll-frame]";

/**
 * A long list of which only the items in view, and a few beyond each edge, are in the document. The items
 * beyond the edges are what keyboard users Tab into: focusing one scrolls it into view, which draws the next.
 * The item that holds the keyboard focus stays drawn while it is scrolled away, so focus is never lost.
 */
export function WindowedList<T>({
  items,
  itemKey,
  renderItem,
  estimateSize,
  className,
  scroll,
  overscan = 6,
  revealKey = null,
}: WindowedListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const [frame, setFrame] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const focusedKey = useRef<string | null>(null);
  const indexOfKey = useMemo(() => new Map(items.map((item, index) => [itemKey(item), index])), [items, itemKey]);

  useLayoutEffect(() => {
    if (scroll === "frame") setFrame(listRef.current?.closest<HTMLElement>(FRAME) ?? null);
  }, [scroll]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      const focused = focusedKey.current === null ? undefined : indexOfKey.get(focusedKey.current);
      if (focused === undefined || shown.includes(focused)) return shown;
      return [...shown, focused].sort((a, b) => a - b);
    },
    [indexOfKey],
  );

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => (scroll === "own" ? listRef.current : frame),
    estimateSize: () => estimateSize,
    getItemKey: (index) => itemKey(items[index]!),
    overscan,
    scrollMargin: scroll === "frame" ? margin : 0,
    rangeExtractor,
  });

  // Where the list starts inside its frame moves whenever something above it changes height: measured after
  // every render, and again whenever the frame's content changes size.
  const measure = useCallback(() => {
    const list = listRef.current;
    if (!list || !frame) return;
    const offset = list.getBoundingClientRect().top - frame.getBoundingClientRect().top + frame.scrollTop;
    setMargin((current) => (Math.abs(current - offset) < 0.5 ? current : offset));
  }, [frame]);
  useLayoutEffect(measure);
  useEffect(() => {
    if (!frame || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(frame.firstElementChild ?? frame);
    return () => observer.disconnect();
  }, [frame, measure]);

  const revealIndex = revealKey === null ? undefined : indexOfKey.get(revealKey);
  useEffect(() => {
    if (revealIndex !== undefined) virtualizer.scrollToIndex(revealIndex, { align: "auto" });
    // Only a change of the item to reveal scrolls; the virtualizer's identity is stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [revealIndex]);

  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const item = (event.target as Element).closest<HTMLElement>("[data-item-key]");
    focusedKey.current = item?.dataset.itemKey ?? null;
  };
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) focusedKey.current = null;
  };

  const offset = scroll === "frame" ? margin : 0;
  const body = virtualizer.getVirtualItems().map((virtual) => {
    const item = items[virtual.index]!;
    return (
      <div
        key={virtual.key as string}
        ref={virtualizer.measureElement}
        className="windowed-item"
        data-index={virtual.index}
        data-item-key={virtual.key as string}
        style={{ transform: `translateY(${virtual.start - offset}px)` }}
      >
        {renderItem(item)}
      </div>
    );
  });
  const size = { height: `${virtualizer.getTotalSize()}px` };

  return scroll === "own" ? (
    <div ref={listRef} className={`windowed-list own ${className ?? ""}`} onFocus={onFocus} onBlur={onBlur}>
      <div className="windowed-body" style={size}>
        {body}
      </div>
    </div>
  ) : (
    <div
      ref={listRef}
      className={`windowed-list windowed-body ${className ?? ""}`}
      style={size}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {body}
    </div>
  );
}
