// Installed before the page's own script: a recording stand-in for the shell's command bridge.
(() => {
  const calls = [];
  const callbacks = new Map();
  const listeners = new Map();
  let nextCallback = 1;
  let nextEvent = 100;
  const replies = {
    get_product_readiness: { onboardingCompleted: true, onboardingStep: 0, language: "en", launchAtLogin: false },
    get_bootstrap: {
      today: "2026-03-10",
      tasks: [],
      activeFocus: null,
      pendingCompletionNotice: null,
      pendingDueReminder: null,
    },
  };
  window.__TESMO_IPC__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      if (cmd === "plugin:event|listen") {
        const id = nextEvent++;
        listeners.set(id, { event: args.event, handler: args.handler });
        return Promise.resolve(id);
      }
      if (cmd === "plugin:event|unlisten") {
        listeners.delete(args.eventId);
        return Promise.resolve(null);
      }
      // A test can set its own replies in window.__tesmoReplies before the page loads.
      const own = window.__tesmoReplies ?? {};
      if (Object.prototype.hasOwnProperty.call(own, cmd)) return Promise.resolve(own[cmd]);
      if (Object.prototype.hasOwnProperty.call(replies, cmd)) return Promise.resolve(replies[cmd]);
      return Promise.reject("storage_unavailable");
    },
    registerCallback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  window.__tesmoTest = {
    calls,
    violations: [],
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
  };
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__tesmoTest.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
})();
