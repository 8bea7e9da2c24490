import { useEffect, useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

// jsdom lays nothing out; there every element counts as having a box so the containment can be tested.
function hasLayoutBox(element: HTMLElement): boolean {
  if (document.documentElement.getClientRects().length === 0) return true;
  return element.getClientRects().length > 0;
}

export function focusableIn(container: Element): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(hasLayoutBox);
}

/**
 * Keeps keyboard focus inside the first dialog of the document while `active`: focus moves into it on opening,
 * Tab and Shift+Tab wrap, and focus goes back to where it was when containment ends.
 */
export function useFocusContainment(active: boolean): void {
  const before = useRef<Element | null>(null);
  useEffect(() => {
    if (!active) return;
    before.current = document.activeElement;
    const first = () => {
      const container = document.querySelector('[role="dialog"]');
      return container ? focusableIn(container)[0] : undefined;
    };
    first()?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Tab") return;
      const container = document.querySelector('[role="dialog"]');
      if (!container) return;
      const items = focusableIn(container);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const current = document.activeElement;
      const inside = current !== null && container.contains(current);
      if (event.shiftKey) {
        if (!inside || current === items[0]) {
          event.preventDefault();
          items[items.length - 1]!.focus();
        }
      } else if (!inside || current === items[items.length - 1]) {
        event.preventDefault();
        items[0]!.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      const previous = before.current;
      if (previous instanceof HTMLElement && document.contains(previous)) previous.focus();
    };
  }, [active]);
}

/** Where the More menu opens: under the button, kept 8 px inside the left edge and its 210 px on screen. */
export function moreMenuPosition(button: DOMRect, windowWidth: number): { left: number; top: number } {
  return { left: Math.max(8, Math.min(button.left, windowWidth - 218)), top: button.bottom + 6 };
}

const CONTROL = "button, a, input, select, textarea";
const DRAG_DISTANCE = 6;

function onControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(CONTROL) !== null;
}

/**
 * Pointer handlers of a window drag region: a primary press off the controls arms a drag, the first move 6 px away
 * starts the native drag once; a double click toggles maximise.
 */
export function useDragRegion(startDrag: () => void, toggleMaximize: () => void, disarmOnLeave: boolean) {
  const armed = useRef<{ x: number; y: number } | null>(null);
  const disarm = () => {
    armed.current = null;
  };
  return {
    onPointerDown: (event: ReactPointerEvent) => {
      if (event.button !== 0 || onControl(event.target)) return;
      armed.current = { x: event.clientX, y: event.clientY };
    },
    onPointerMove: (event: ReactPointerEvent) => {
      const from = armed.current;
      if (!from) return;
      if (Math.hypot(event.clientX - from.x, event.clientY - from.y) >= DRAG_DISTANCE) {
        armed.current = null;
        startDrag();
      }
    },
    onPointerUp: disarm,
    onPointerCancel: disarm,
    onPointerLeave: disarmOnLeave ? disarm : undefined,
    onDoubleClick: (event: ReactMouseEvent) => {
      if (onControl(event.target)) return;
      toggleMaximize();
    },
  };
}

/** Stops presses inside the status cluster from reaching the drag region around it. */
export const notADragRegion = {
  onPointerDown: (event: ReactPointerEvent) => event.stopPropagation(),
  onDoubleClick: (event: ReactMouseEvent) => event.stopPropagation(),
};
