import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { ActiveFocusDto, PomodoroStateDto } from "../../lib/types";
import { LiveStore, LiveStoreContext } from "../workspace/liveStore";
import { IDLE_POMODORO } from "../workspace/snapshot";
import { snapshot } from "../../test/workspaceFixtures";
import { ActiveDock } from "./ActiveDock";

// The dock's buttons draw an icon each: a count of icon draws tells whether the dock around the clock drew again.
const drawn = vi.hoisted(() => ({ icons: 0 }));
vi.mock("../workspace/icons", async (importOriginal) => {
  const original = await importOriginal<typeof import("../workspace/icons")>();
  return {
    ...original,
    Icon: (props: Parameters<typeof original.Icon>[0]) => {
      drawn.icons += 1;
      return original.Icon(props);
    },
  };
});

beforeEach(() => applyLanguage("en"));
afterEach(() => {
  cleanup();
  applyLanguage("zh");
});

const focus: ActiveFocusDto = {
  logicalSessionId: "f1",
  taskId: "t1",
  taskTitle: "Write the report",
  status: "running",
  elapsedSec: 0,
  needsRecoveryAck: false,
};
const pomodoro: PomodoroStateDto = {
  ...IDLE_POMODORO,
  phaseId: "p1",
  phase: "work",
  status: "running",
  elapsedSec: 60,
  remainingSec: 1440,
  roundIndex: 2,
  attachedTaskTitle: "Write the report",
};

function mount(live: LiveStore) {
  const noop = () => undefined;
  render(
    <LiveStoreContext.Provider value={live}>
      <ActiveDock
        busy={false}
        onOpenSettings={noop}
        onPomodoroPause={noop}
        onPomodoroResume={noop}
        onPomodoroFinish={noop}
        onFocusPause={noop}
        onFocusResume={noop}
        onFocusEnd={noop}
      />
    </LiveStoreContext.Provider>,
  );
}

const endButton = () => screen.getByRole("button", { name: "End and Save Stopwatch" }) as HTMLButtonElement;

describe("the active dock on a tick", () => {
  it.each([
    {
      name: "a stopwatch",
      seed: { activeFocus: focus },
      tick: (live: LiveStore, sec: number) => live.timerTick({ ...focus, elapsedSec: sec }),
      clocks: ["00:00", "00:01", "01:05"],
    },
    {
      name: "a pomodoro",
      seed: { pomodoro },
      tick: (live: LiveStore, sec: number) => live.pomodoroTick({ ...pomodoro, remainingSec: 1440 - sec }),
      clocks: ["24:00", "23:59", "22:55"],
    },
  ])("$name redraws its clock's digits and nothing else of the dock", ({ seed, tick, clocks }) => {
    const live = new LiveStore(() => true);
    live.seed(snapshot(seed));
    mount(live);
    expect(screen.getByText(clocks[0])).toBeTruthy();
    const section = document.querySelector(".active-dock");
    const icons = drawn.icons;
    act(() => tick(live, 1));
    expect(screen.getByText(clocks[1])).toBeTruthy();
    // The stopwatch's end button waits for its first second: the only tick that redraws the dock around it.
    const afterFirst = drawn.icons;
    act(() => tick(live, 65));
    expect(screen.getByText(clocks[2])).toBeTruthy();
    expect(drawn.icons).toBe(afterFirst);
    expect(afterFirst - icons).toBe("activeFocus" in seed ? 2 : 0);
    expect(document.querySelector(".active-dock")).toBe(section);
  });

  it("a tick that changes what the dock shows around the clock draws it", () => {
    const live = new LiveStore(() => true);
    live.seed(snapshot({ activeFocus: focus }));
    mount(live);
    expect(endButton().disabled).toBe(true);
    act(() => live.timerTick({ ...focus, elapsedSec: 1 }));
    expect(endButton().disabled).toBe(false);
    act(() => live.timerTick({ ...focus, elapsedSec: 2, status: "paused", taskTitle: "Another task" }));
    expect(screen.getByText("Paused")).toBeTruthy();
    expect(screen.getByText("Another task")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Resume Stopwatch" })).toBeTruthy();
    act(() => live.timerTick({ ...focus, elapsedSec: 2, status: "paused", needsRecoveryAck: true }));
    expect(screen.getByText("Needs Review")).toBeTruthy();
    expect(document.querySelector(".active-dock.recovery")).toBeTruthy();
    act(() => live.timerTick(null));
    expect(document.querySelector(".active-dock")).toBeNull();
  });
});
