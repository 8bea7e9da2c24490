import type { BridgeEvent, CommandBridge } from "../lib/bridge";
import type { ProductReadinessDto } from "../lib/types";

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

type Responder = (args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the shell's bridge: records every call (arguments as the JSON the shell would receive), answers
 * from per-command responders (a thrown value or a rejected promise becomes the rejection), and delivers events to
 * the listeners registered through "plugin:event|listen".
 */
export class FakeBridge implements CommandBridge {
  readonly calls: RecordedCall[] = [];
  private readonly responders = new Map<string, Responder>();
  private readonly callbacks = new Map<number, (event: BridgeEvent) => void>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private nextCallback = 1;
  private nextEvent = 100;

  respond(cmd: string, responder: Responder | unknown): this {
    this.responders.set(cmd, typeof responder === "function" ? (responder as Responder) : () => responder);
    return this;
  }

  reject(cmd: string, error: unknown): this {
    return this.respond(cmd, () => Promise.reject(error));
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const json = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.calls.push({ cmd, args: json });
    if (cmd === "plugin:event|listen" && !this.responders.has(cmd)) {
      const id = this.nextEvent++;
      this.listeners.set(id, { event: String(json.event), handler: Number(json.handler) });
      return Promise.resolve(id);
    }
    if (cmd === "plugin:event|unlisten" && !this.responders.has(cmd)) {
      this.listeners.delete(Number(json.eventId));
      return Promise.resolve(null);
    }
    const responder = this.responders.get(cmd);
    try {
      return Promise.resolve(responder ? responder(json) : null);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  registerCallback(fn: (event: BridgeEvent) => void): number {
    const id = this.nextCallback++;
    this.callbacks.set(id, fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  /** Delivers an event to every live listener of that name; returns how many handlers ran. */
  emit(event: string, payload: unknown = null): number {
    let delivered = 0;
    for (const [id, listener] of this.listeners) {
      if (listener.event !== event) continue;
      const callback = this.callbacks.get(listener.handler);
      if (!callback) continue;
      callback({ event, id, payload: JSON.parse(JSON.stringify(payload ?? null)) });
      delivered += 1;
    }
    return delivered;
  }

  listenerCount(event?: string): number {
    return [...this.listeners.values()].filter((l) => event === undefined || l.event === event).length;
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }
}

export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  window.__TESMO_IPC__ = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  delete window.__TESMO_IPC__;
}

/** Lets pending promise callbacks run. */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i += 1) await Promise.resolve();
}

/** The readiness of a person who went through the welcome guide, so it does not cover the page under test. */
export const onboardedReadiness: ProductReadinessDto = {
  language: "en",
  onboardingCompleted: true,
  onboardingStep: 4,
  launchAtLogin: false,
};
