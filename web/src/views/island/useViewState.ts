import { useCallback, useRef, useState } from "react";

export type Change<T> = Partial<T> | ((state: T) => Partial<T>);

/**
 * One state object whose latest value event handlers and timers read synchronously: a handler that runs between
 * a change and the next render (two events in one turn) still decides on the state the first one left.
 */
export function useViewState<T extends object>(initial: () => T) {
  const [state, setState] = useState(initial);
  const latest = useRef(state);
  const update = useCallback((change: Change<T>) => {
    const patch = typeof change === "function" ? change(latest.current) : change;
    latest.current = { ...latest.current, ...patch };
    setState(latest.current);
  }, []);
  return [state, latest, update] as const;
}
