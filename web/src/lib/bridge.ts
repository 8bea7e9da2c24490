/*
 * The command bridge between the page and the native shell.
 *
 * The desktop shell installs one internal global in every page before any script runs:
 *
 *   window.__TESMO_IPC__ = {
 *     invoke(cmd: string, args: object, options?: unknown): Promise<unknown>
 *       Sends command `cmd` with one argument object (camelCase keys), serialised as JSON: a key whose value is
 *       undefined drops out, null stays null. `options` is passed through for the shell; the app never sets it. Resolves with the command's JSON reply,
 *       rejects with its error value: for the program's own commands a plain text such as "storage_unavailable"
 *       or "task_in_use:child tasks"; a refused command (the window's capability does not grant it), an unknown
 *       command or arguments that do not decode reject too, with the shell's own text.
 *     registerCallback(fn: (event: { event: string; id: number; payload: unknown }) => void): number
 *       Keeps `fn` under a fresh numeric id, which the page hands to "plugin:event|listen" as `handler`.
 *     unregisterCallback(id: number): void
 *       Drops that local registration; later deliveries for the id are ignored.
 *   }
 *
 * Event subscription uses two bridge commands:
 *   "plugin:event|listen"   args { event: "tesmo://…", target: { kind: "Any" }, handler: <callback id> }
 *                           → resolves with a numeric event id;
 *   "plugin:event|unlisten" args { event, eventId } → resolves with null.
 * A listener registered with target kind "Any" receives the event whatever window label the native side
 * addressed it to. The shell delivers an event by calling the registered callback with
 * { event, id: <event id>, payload: <the JSON payload as a value> } — payloads are passed as values, never
 * spliced into script text.
 *
 * Nothing but `invokeCommand` and `listenEvent`/`unlistenEvent` touches this global.
 */

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface CommandBridge {
  invoke(cmd: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
  registerCallback(fn: (event: BridgeEvent) => void): number;
  unregisterCallback(id: number): void;
}

export const BRIDGE_GLOBAL = "__TESMO_IPC__";

declare global {
  interface Window {
    __TESMO_IPC__?: CommandBridge;
  }
}

export const BRIDGE_MISSING = "bridge_unavailable";

/** The bridge of this page, or null outside the shell (a plain browser tab). */
export function currentBridge(): CommandBridge | null {
  if (typeof window === "undefined") return null;
  return window.__TESMO_IPC__ ?? null;
}
