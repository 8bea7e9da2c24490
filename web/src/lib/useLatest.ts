import { useLayoutEffect, useRef } from "react";

/**
 * A ref that holds the value of the last committed render, for handlers that must keep their identity (memoised
 * children take them) yet act on the current state when they run.
 */
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
