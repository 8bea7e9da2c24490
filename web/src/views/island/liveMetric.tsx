import { useLayoutEffect, useRef } from "react";

/*
 * The collapsed island's clock between renders. A running timer ticks once a second; while the island is
 * collapsed (or off) a tick that moves only the clock does not render the view: the view keeps the tick in its
 * latest state and calls followClock, and each LiveMetric writes its one text node. A render of the whole view
 * each second cost a React pass, its effect tasks and their messages between the engine's processes. A page
 * holds one island view, so one reader serves.
 */
const draws = new Set<() => void>();
let latestMetric: () => string | null = () => null;

/** Redraws every LiveMetric from `metric`, the running session's metric as the latest ticks make it. */
export function followClock(metric: () => string | null) {
  latestMetric = metric;
  for (const draw of draws) draw();
}

/** The running session's metric: the text of the last render, then following the clock's ticks. */
export function LiveMetric({ text }: { text: string }) {
  const box = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const node = document.createTextNode(text);
    box.current?.replaceChildren(node);
    const draw = () => {
      node.data = latestMetric() ?? text;
    };
    draws.add(draw);
    return () => void draws.delete(draw);
  }, [text]);
  return <span className="island-metric" ref={box} />;
}

/**
 * True when `next` differs from the tick held only in the clock's `fields` (a stopwatch's "elapsedSec", a
 * pomodoro's "elapsedSec" and "remainingSec"): the held tick with those fields of the new one writes the same.
 */
export function clockOnly<T extends object>(held: T | null, next: T | null, fields: readonly (keyof T)[]): boolean {
  if (held === null || next === null) return false;
  const moved = { ...held };
  for (const field of fields) moved[field] = next[field];
  return JSON.stringify(moved) === JSON.stringify(next);
}
