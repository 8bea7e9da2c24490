import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { formatClock } from "../i18n/format";
import { translate } from "../i18n/translate";
import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { api } from "../lib/api";
import { SubscriptionSet } from "../lib/subscriptions";
import type { RestExitInput, RestKind } from "../lib/types";
import { useLatest } from "../lib/useLatest";

type RestScene = "companion" | "landscape" | "minimal";

/** The running break as the native side reports it. */
interface Rest {
  id: string;
  kind: RestKind;
  scene: RestScene;
  automatic: boolean;
  holdToExit: boolean;
  plannedSec: number;
  elapsedSec: number;
}

const HOLD_MS = 1000;

const TEXTS: Record<RestKind, { title: string; message: string }> = {
  eye: {
    title: "Look into the distance and let your eyes relax.",
    message: "Look 6 meters away and blink slowly to relax your eyes.",
  },
  breathe: {
    title: "Take a deep breath. Slow is good.",
    message: "Inhale 4s · Hold 2s · Exhale 6s. Let your shoulders drop.",
  },
  short: {
    title: "You've worked hard. Give your eyes and body a rest.",
    message: "Stand up and move a little. Come back at your own pace.",
  },
};

const KINDS: readonly string[] = ["eye", "breathe", "short"];
const SCENES: readonly string[] = ["companion", "landscape", "minimal"];

/** A break record from a tick or the state reply; anything that is not one is nothing. */
function readRest(value: unknown): Rest | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== "string" || typeof v.kind !== "string" || !KINDS.includes(v.kind)) return null;
  const number = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);
  return {
    id: v.id,
    kind: v.kind as RestKind,
    scene: typeof v.scene === "string" && SCENES.includes(v.scene) ? (v.scene as RestScene) : "minimal",
    automatic: v.automatic === true,
    holdToExit: v.holdToExit === true,
    plannedSec: number(v.plannedSec),
    elapsedSec: number(v.elapsedSec),
  };
}

/** The page of the full-screen break window: the countdown and the one way out the break allows. */
export function RestSpaceView() {
  useInterfaceLanguage();
  const [rest, setRest] = useState<Rest | null>(null);
  const [holding, setHolding] = useState(false);
  const [unavailable, setUnavailable] = useState(false);
  const holdTimer = useRef<number | null>(null);
  const stopSent = useRef(false);
  const restRef = useLatest(rest);

  useEffect(() => {
    const set = new SubscriptionSet();
    const subscription = api.onRestTick(
      set.guard((payload) => {
        const next = readRest(payload);
        if (!next) return;
        // A tick that is older than the one shown is dropped.
        setRest((shown) => (shown && shown.id === next.id && shown.elapsedSec > next.elapsedSec ? shown : next));
      }),
    );
    set.add(subscription);
    subscription.then(
      () =>
        api.restSpaceState().then(
          set.guard((reply) => {
            const held = readRest(reply);
            if (held) setRest((shown) => shown ?? held);
          }),
          set.guard(() => setUnavailable(true)),
        ),
      set.guard(() => setUnavailable(true)),
    );
    return () => set.dispose();
  }, []);

  const cancelHold = useCallback(() => {
    if (holdTimer.current !== null) {
      window.clearTimeout(holdTimer.current);
      holdTimer.current = null;
    }
    setHolding(false);
  }, []);

  const stop = useCallback(
    (input: RestExitInput) => {
      cancelHold();
      if (stopSent.current) return;
      stopSent.current = true;
      api.stopRestSpace(input).then(
        () => undefined,
        () => {
          stopSent.current = false;
          setUnavailable(true);
        },
      );
    },
    [cancelHold],
  );

  const startHold = useCallback(() => {
    if (holdTimer.current !== null) return;
    setHolding(true);
    holdTimer.current = window.setTimeout(() => {
      holdTimer.current = null;
      stop("held");
    }, HOLD_MS);
  }, [stop]);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (event.ctrlKey && event.altKey && event.metaKey) {
        event.preventDefault();
        stop("shortcut");
        return;
      }
      const shown = restRef.current;
      if (shown && !shown.holdToExit) {
        event.preventDefault();
        stop("escape");
      }
    };
    const onHidden = () => {
      if (document.visibilityState === "hidden") cancelHold();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("blur", cancelHold);
    document.addEventListener("visibilitychange", onHidden);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", cancelHold);
      document.removeEventListener("visibilitychange", onHidden);
      if (holdTimer.current !== null) window.clearTimeout(holdTimer.current);
    };
  }, [stop, cancelHold, restRef]);

  const hold = rest?.holdToExit === true;

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (!hold || event.button !== 0) return;
    event.preventDefault();
    if (holdTimer.current !== null) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    startHold();
  };
  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    if (holdTimer.current === null) return;
    const box = event.currentTarget.getBoundingClientRect();
    const inside =
      event.clientX >= box.left &&
      event.clientX <= box.right &&
      event.clientY >= box.top &&
      event.clientY <= box.bottom;
    if (!inside) cancelHold();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!hold || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    if (!event.repeat) startHold();
  };
  const onClick = () => {
    if (rest && !rest.holdToExit) stop("click");
  };

  const texts = rest ? TEXTS[rest.kind] : null;
  const remaining = rest ? Math.max(0, rest.plannedSec - rest.elapsedSec) : null;
  const scene: RestScene = rest?.scene ?? "minimal";

  return (
    <main
      className="rest-screen"
      data-view="rest-space"
      data-scene={scene}
      aria-label={translate("Full-Screen Rest Space")}
    >
      {scene === "landscape" && (
        <div className="rest-landscape" aria-hidden="true">
          <span className="rest-shape rest-shape-moon" />
          <span className="rest-shape rest-shape-hill-a" />
          <span className="rest-shape rest-shape-hill-b" />
        </div>
      )}
      <div className="rest-content">
        {scene === "companion" && (
          <svg className="rest-brand" aria-hidden="true" viewBox="0 0 24 24" width="40" height="40">
            <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="1.6" />
            <path
              d="M8 10.5h.01M16 10.5h.01M8.5 14.5c1.9 1.6 5.1 1.6 7 0"
              fill="none"
              stroke="currentColor"
              strokeWidth="1.6"
              strokeLinecap="round"
            />
          </svg>
        )}
        <h1 className="rest-title">{texts ? translate(texts.title) : translate("Rest Space")}</h1>
        <div className="rest-clock" aria-label={translate("Rest Remaining")}>
          {remaining === null ? "—" : formatClock(remaining)}
        </div>
        {texts && <p className="rest-message">{translate(texts.message)}</p>}
        {rest?.automatic && <p className="rest-quiet">{translate("Configured idle time reached")}</p>}
        {unavailable && (
          <p className="rest-unavailable" role="status">
            {translate("Rest is temporarily unavailable. Use the system window controls to leave.")}
          </p>
        )}
      </div>
      <div className="rest-exit-area">
        <button
          type="button"
          className="rest-exit"
          data-holding={holding ? "true" : "false"}
          disabled={!rest}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={cancelHold}
          onPointerCancel={cancelHold}
          onLostPointerCapture={cancelHold}
          onKeyDown={onKeyDown}
          onKeyUp={cancelHold}
          onBlur={cancelHold}
          onClick={onClick}
        >
          {hold ? translate("Hold for 1 second to exit") : translate("Exit Rest")}
        </button>
        <p className="rest-hint">{hold ? "Ctrl+Alt+Super+Esc" : "Esc"}</p>
      </div>
    </main>
  );
}
