import { useEffect } from "react";
import type { Unsubscribe } from "./ipc";

/**
 * The subscriptions of one mounted view. A subscription that resolves after the view was taken down is ended at
 * once; a failed subscription is dropped silently (the view simply gets no such events).
 */
export class SubscriptionSet {
  private alive = true;
  private readonly unsubscribers: Unsubscribe[] = [];

  get active(): boolean {
    return this.alive;
  }

  add(subscription: Promise<Unsubscribe>): void {
    subscription.then(
      (unsubscribe) => {
        if (this.alive) this.unsubscribers.push(unsubscribe);
        else unsubscribe().catch(() => undefined);
      },
      () => undefined,
    );
  }

  /** Wraps a handler so that it never runs once the view is gone. */
  guard<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
    return (...args: A) => {
      if (this.alive) handler(...args);
    };
  }

  dispose(): void {
    if (!this.alive) return;
    this.alive = false;
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe().catch(() => undefined);
  }
}

/**
 * Subscribes when the view mounts (and again when `deps` change) and ends every subscription when it goes.
 * `subscribe` receives the set; it wraps its handlers with `set.guard` and adds each subscription promise.
 */
export function useSubscriptions(subscribe: (set: SubscriptionSet) => void, deps: readonly unknown[]): void {
  useEffect(() => {
    const set = new SubscriptionSet();
    subscribe(set);
    return () => set.dispose();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
