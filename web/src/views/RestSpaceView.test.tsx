import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../i18n/language";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { RestSpaceView } from "./RestSpaceView";

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  applyLanguage("zh");
});

const rest = (extra: Record<string, unknown> = {}) => ({
  id: "r1",
  kind: "eye",
  scene: "landscape",
  automatic: false,
  holdToExit: true,
  plannedSec: 20,
  elapsedSec: 3,
  startedAt: 1_750_000_000,
  end: null,
  ...extra,
});

async function mount(state: unknown = rest()) {
  bridge.respond("rest_space_state", state);
  render(<RestSpaceView />);
  await act(() => flush(10));
}
const stops = () => bridge.calls.filter((c) => c.cmd === "stop_rest_space").map((c) => c.args.input);
const exit = () => screen.getByRole("button");
const clock = () => document.querySelector(".rest-clock")!.textContent;
const shortcut = () => fireEvent.keyDown(window, { key: "Escape", ctrlKey: true, altKey: true, metaKey: true });

describe("RestSpaceView", () => {
  it("before any rest is known: a disabled button, a dash, the plain title; only the shortcut exits", async () => {
    await mount(null);
    expect((exit() as HTMLButtonElement).disabled).toBe(true);
    expect(clock()).toBe("—");
    expect(screen.getByRole("heading").textContent).toBe("Rest Space");
    expect(document.querySelector(".rest-screen")!.getAttribute("data-scene")).toBe("minimal");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(stops()).toEqual([]);
    shortcut();
    await act(() => flush());
    expect(stops()).toEqual(["shortcut"]);
  });

  it("shows the state reply, then follows ticks; an older tick of the same rest is dropped, a new rest replaces it", async () => {
    await mount();
    expect(clock()).toBe("00:17");
    expect(screen.getByRole("heading").textContent).toBe("Look into the distance and let your eyes relax.");
    act(() => void bridge.emit("tesmo://rest-tick", rest({ elapsedSec: 9 })));
    expect(clock()).toBe("00:11");
    act(() => void bridge.emit("tesmo://rest-tick", rest({ elapsedSec: 5 })));
    expect(clock()).toBe("00:11");
    act(
      () => void bridge.emit("tesmo://rest-tick", rest({ id: "r2", kind: "breathe", plannedSec: 12, elapsedSec: 2 })),
    );
    expect(screen.getByRole("heading").textContent).toBe("Take a deep breath. Slow is good.");
    expect(clock()).toBe("00:10");
  });

  it("with the hold required: 900 ms do not exit, a full second sends held once, Escape alone does nothing", async () => {
    await mount();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerDown(exit(), { button: 0, pointerId: 1 });
    expect(exit().getAttribute("data-holding")).toBe("true");
    act(() => void vi.advanceTimersByTime(900));
    fireEvent.pointerUp(exit(), { pointerId: 1 });
    expect(exit().getAttribute("data-holding")).toBe("false");
    act(() => void vi.advanceTimersByTime(500));
    expect(stops()).toEqual([]);

    fireEvent.pointerDown(exit(), { button: 0, pointerId: 1 });
    act(() => void vi.advanceTimersByTime(1000));
    fireEvent.click(exit());
    shortcut();
    await act(() => flush());
    expect(stops()).toEqual(["held"]);
  });

  it("a pointer that leaves the button cancels the hold; pressing again starts a new full second", async () => {
    await mount();
    vi.spyOn(exit(), "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, right: 100, bottom: 40 } as DOMRect);
    fireEvent.pointerDown(exit(), { button: 0, pointerId: 1, clientX: 50, clientY: 20 });
    act(() => void vi.advanceTimersByTime(600));
    fireEvent.pointerMove(exit(), { pointerId: 1, clientX: 150, clientY: 20 });
    fireEvent.pointerDown(exit(), { button: 0, pointerId: 1, clientX: 50, clientY: 20 });
    act(() => void vi.advanceTimersByTime(600));
    expect(stops()).toEqual([]);
    act(() => void vi.advanceTimersByTime(400));
    await act(() => flush());
    expect(stops()).toEqual(["held"]);
  });

  it("without the hold: Escape sends escape, a click sends click, and the label and hint say so", async () => {
    await mount(rest({ holdToExit: false, automatic: true }));
    expect(exit().textContent).toBe("Exit Rest");
    expect(document.querySelector(".rest-hint")!.textContent).toBe("Esc");
    expect(screen.getByText("Configured idle time reached")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    await act(() => flush());
    expect(stops()).toEqual(["escape"]);
    cleanup();
    bridge.calls.length = 0;
    await mount(rest({ holdToExit: false }));
    fireEvent.click(exit());
    await act(() => flush());
    expect(stops()).toEqual(["click"]);
  });

  it("a failed stop shows the unavailable line and lets the next exit send again", async () => {
    bridge.reject("stop_rest_space", "storage_unavailable");
    await mount(rest({ holdToExit: false }));
    fireEvent.click(exit());
    fireEvent.click(exit());
    await act(() => flush());
    expect(stops()).toEqual(["click"]);
    expect(screen.getByRole("status").textContent).toBe(
      "Rest is temporarily unavailable. Use the system window controls to leave.",
    );
    bridge.respond("stop_rest_space", null);
    shortcut();
    await act(() => flush());
    expect(stops()).toEqual(["click", "shortcut"]);
  });
});
