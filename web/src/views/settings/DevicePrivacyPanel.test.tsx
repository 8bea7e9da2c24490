import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { DevicePrivacyDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { deferred } from "../../test/workspaceFixtures";
import { DevicePrivacyPanel, RETRY_MS } from "./DevicePrivacyPanel";

let bridge: FakeBridge;
let visibility: DocumentVisibilityState = "visible";

const status = (extra: Partial<DevicePrivacyDto> = {}): DevicePrivacyDto => ({
  supported: true,
  monitoringEnabled: true,
  cameraOccupancy: "inUse",
  microphoneOccupancy: "unused",
  cameraAuthorization: "authorized",
  microphoneAuthorization: "notDetermined",
  ...extra,
});

beforeEach(() => {
  bridge = installFakeBridge();
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  vi.useRealTimers();
  Reflect.deleteProperty(document, "visibilityState");
});

const reads = () => bridge.calls.filter((c) => c.cmd === "get_device_privacy").length;
const occupancy = (row: string) => document.querySelector(`[data-row="${row}"] .device-occupancy`)!.textContent;
const detail = () => document.querySelector(".device-privacy .setting-row-detail")!.textContent;
const monitorSwitch = () => screen.getByRole("switch", { name: "Live Device Use Monitoring" });

async function mount() {
  render(<DevicePrivacyPanel />);
  await act(() => flush());
}

function setVisibility(next: DocumentVisibilityState) {
  visibility = next;
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

describe("DevicePrivacyPanel", () => {
  it("reads once subscribed and shows occupancy and authorization labels", async () => {
    bridge.respond("get_device_privacy", status());
    await mount();
    expect(bridge.commands().slice(0, 2)).toEqual(["plugin:event|listen", "get_device_privacy"]);
    expect(detail()).toBe(
      "Enabled · Reads device use in the background to pause auto-rest. No audio or video capture.",
    );
    expect(occupancy("camera")).toBe("In Use");
    expect(occupancy("microphone")).toBe("Not in Use");
    expect(screen.getByText("Cameras · Authorized")).toBeTruthy();
    expect(screen.getByText("Microphones · Not Requested")).toBeTruthy();
    expect(monitorSwitch().getAttribute("aria-checked")).toBe("true");
  });

  it("still reads when the subscription fails", async () => {
    bridge.reject("plugin:event|listen", "refused");
    bridge.respond("get_device_privacy", status({ monitoringEnabled: false }));
    await mount();
    expect(reads()).toBe(1);
    expect(occupancy("camera")).toBe("Not Monitored");
    expect(detail()).toMatch(/^Not Monitored · /);
  });

  it("a hidden window makes no reads; showing it reads once at once", async () => {
    visibility = "hidden";
    bridge.respond("get_device_privacy", status());
    await mount();
    act(() => void bridge.emit("tesmo://device-privacy-changed"));
    await act(() => flush());
    expect(reads()).toBe(0);
    expect(detail()).toMatch(/^Checking · /);
    expect(occupancy("camera")).toBe("Checking");
    setVisibility("visible");
    await act(() => flush());
    expect(reads()).toBe(1);
    expect(occupancy("camera")).toBe("In Use");
  });

  it("two change events during one read lead to exactly one more read, whose reply is shown", async () => {
    const first = deferred<DevicePrivacyDto>();
    const replies = [first.promise, Promise.resolve(status({ cameraOccupancy: "unused" }))];
    bridge.respond("get_device_privacy", () => replies.shift());
    await mount();
    expect(reads()).toBe(1);
    act(() => void bridge.emit("tesmo://device-privacy-changed"));
    act(() => void bridge.emit("tesmo://device-privacy-changed"));
    expect(reads()).toBe(1);
    await act(async () => {
      first.resolve(status({ cameraOccupancy: "inUse" }));
      await flush();
    });
    expect(reads()).toBe(2);
    expect(occupancy("camera")).toBe("Not in Use");
  });

  it("a failed read keeps the last status, marks it, and retries after 5 seconds while visible", async () => {
    vi.useFakeTimers();
    bridge.respond("get_device_privacy", status());
    await mount();
    bridge.reject("get_device_privacy", "storage_unavailable");
    act(() => void bridge.emit("tesmo://device-privacy-changed"));
    await act(() => flush());
    expect(screen.getByText("Could not read device status. Retrying.")).toBeTruthy();
    expect(occupancy("camera")).toBe("In Use");
    expect(reads()).toBe(2);
    await act(async () => {
      vi.advanceTimersByTime(RETRY_MS - 1);
      await flush();
    });
    expect(reads()).toBe(2);
    bridge.respond("get_device_privacy", status({ cameraOccupancy: "unused" }));
    await act(async () => {
      vi.advanceTimersByTime(1);
      await flush();
    });
    expect(reads()).toBe(3);
    expect(screen.queryByText("Could not read device status. Retrying.")).toBeNull();
    expect(occupancy("camera")).toBe("Not in Use");
  });

  it("before any status, a failed read says Unknown; hiding cancels the pending retry", async () => {
    vi.useFakeTimers();
    bridge.reject("get_device_privacy", "device_monitor_unavailable");
    await mount();
    expect(detail()).toMatch(/^Unknown · /);
    expect(occupancy("microphone")).toBe("Unknown");
    expect(monitorSwitch()).toHaveProperty("disabled", true);
    setVisibility("hidden");
    await act(async () => {
      vi.advanceTimersByTime(RETRY_MS * 3);
      await flush();
    });
    expect(reads()).toBe(1);
  });

  it("a window focus marks the status stale and reads again", async () => {
    const second = deferred<DevicePrivacyDto>();
    const replies = [Promise.resolve(status()), second.promise];
    bridge.respond("get_device_privacy", () => replies.shift());
    await mount();
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(reads()).toBe(2);
    expect(occupancy("camera")).toBe("Checking");
    await act(async () => {
      second.resolve(status());
      await flush();
    });
    expect(occupancy("camera")).toBe("In Use");
  });

  it("switching sends the opposite flag, shows unknown occupancy until the next read, and makes no read meanwhile", async () => {
    bridge.respond("get_device_privacy", status({ monitoringEnabled: false }));
    await mount();
    const save = deferred<null>();
    bridge.respond("set_device_monitoring", () => save.promise);
    fireEvent.click(monitorSwitch());
    expect(bridge.calls.filter((c) => c.cmd === "set_device_monitoring").map((c) => c.args)).toEqual([
      { enabled: true },
    ]);
    expect(monitorSwitch()).toHaveProperty("disabled", true);
    act(() => void bridge.emit("tesmo://device-privacy-changed"));
    expect(reads()).toBe(1);
    const after = deferred<DevicePrivacyDto>();
    bridge.respond("get_device_privacy", () => after.promise);
    await act(async () => {
      save.resolve(null);
      await flush();
    });
    expect(reads()).toBe(2);
    expect(monitorSwitch().getAttribute("aria-checked")).toBe("true");
    expect(occupancy("camera")).toBe("Checking");
    await act(async () => {
      after.resolve(status());
      await flush();
    });
    expect(occupancy("camera")).toBe("In Use");
  });

  it("a failed save shows its alert and leaves the status as it was", async () => {
    bridge.respond("get_device_privacy", status());
    await mount();
    bridge.reject("set_device_monitoring", "device_monitor_unavailable");
    fireEvent.click(monitorSwitch());
    await act(() => flush());
    expect(screen.getByRole("alert").textContent).toBe("Could not save monitoring settings. Try again.");
    expect(monitorSwitch().getAttribute("aria-checked")).toBe("true");
  });

  it("with supported false the switch is disabled and the label says so", async () => {
    bridge.respond("get_device_privacy", status({ supported: false, monitoringEnabled: false }));
    await mount();
    expect(monitorSwitch()).toHaveProperty("disabled", true);
    expect(detail()).toMatch(/^Not supported on this platform · /);
  });

  it("unmounting ends the subscription and drops a late reply", async () => {
    const reply = deferred<DevicePrivacyDto>();
    bridge.respond("get_device_privacy", () => reply.promise);
    const view = render(<DevicePrivacyPanel />);
    await act(() => flush());
    view.unmount();
    await act(() => flush());
    expect(bridge.listenerCount("tesmo://device-privacy-changed")).toBe(0);
    reply.resolve(status());
    await act(() => flush());
  });
});
