import { currentBridge, BRIDGE_MISSING, type BridgeEvent } from "./bridge";

export type EventTarget = string | { kind: string; label?: string };
export interface ListenOptions {
  target?: EventTarget;
}
export type Unsubscribe = () => Promise<void>;

/**
 * Calls a native command and returns the bridge's promise unchanged: no retry, cache, queue or timeout, so each
 * caller decides how to treat a failure.
 */
export function invokeCommand<T = unknown>(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<T> {
  const bridge = currentBridge();
  if (!bridge) return Promise.reject(BRIDGE_MISSING);
  return (
    options === undefined ? bridge.invoke(cmd, args ?? {}) : bridge.invoke(cmd, args ?? {}, options)
  ) as Promise<T>;
}

function eventTarget(target: EventTarget | undefined): { kind: string; label?: string } {
  if (target === undefined) return { kind: "Any" };
  if (typeof target === "string") return { kind: "AnyLabel", label: target };
  return target;
}

// Event id (from the shell) → callback id (from the bridge), so that unsubscribing can drop the local
// registration before the shell is told.
const callbackOfEvent = new Map<number, number>();

/** Drops the local registration first, then tells the shell to stop delivering. */
export async function unlistenEvent(event: string, eventId: number): Promise<void> {
  const bridge = currentBridge();
  if (!bridge) throw BRIDGE_MISSING;
  const callbackId = callbackOfEvent.get(eventId);
  if (callbackId !== undefined) {
    callbackOfEvent.delete(eventId);
    bridge.unregisterCallback(callbackId);
  }
  await bridge.invoke("plugin:event|unlisten", { event, eventId });
}

/**
 * Subscribes `handler` to a native event; resolves to the function that ends the subscription. The handler gets
 * the whole event object; its `payload` is the event's JSON value.
 */
export async function listenEvent<T = unknown>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
  options?: ListenOptions,
): Promise<Unsubscribe> {
  const bridge = currentBridge();
  if (!bridge) throw BRIDGE_MISSING;
  const callbackId = bridge.registerCallback(handler as (event: BridgeEvent) => void);
  let eventId: number;
  try {
    eventId = (await bridge.invoke("plugin:event|listen", {
      event,
      target: eventTarget(options?.target),
      handler: callbackId,
    })) as number;
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  callbackOfEvent.set(eventId, callbackId);
  return () => unlistenEvent(event, eventId);
}
