import { act, cleanup, fireEvent, render, screen as view, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { ScreenKnownAppDto, ScreenStatusDto, ScreenTimelineSegmentDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { snapshot } from "../../test/workspaceFixtures";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { AppIcon, ScreenActivityPage, rangeFromChange, rangeToChange, resetAppIcons } from "./ScreenActivityPage";

let bridge: FakeBridge;

const segment = (id: string, extra: Partial<ScreenTimelineSegmentDto> = {}): ScreenTimelineSegmentDto => ({
  id,
  startAt: 1_750_000_000,
  endAt: 1_750_000_600,
  startTimeLocal: "09:00",
  endTimeLocal: "09:10",
  startPct: 37.5,
  widthPct: 0.69,
  durationSec: 600,
  appId: "org.example.editor",
  appName: "Editor",
  category: "focus",
  activityCategory: "development",
  isAfk: false,
  backfillEligible: true,
  ...extra,
});

const status = (extra: Partial<ScreenStatusDto> = {}): ScreenStatusDto => ({
  enabled: true,
  platformSupported: true,
  stage: "active",
  message: "Estimated from frontmost app samples; gaps in sampling are unknown.",
  dateLabel: "2026-03-10",
  currentAppId: "org.example.editor",
  currentAppName: "Editor",
  isAfk: false,
  todayActiveSec: 3600,
  todayFocusSec: 1800,
  todayNeutralSec: 1200,
  todayDistractSec: 600,
  todayAfkSec: 300,
  unrecordedSec: 1000,
  timeline: [],
  apps: [],
  categories: [],
  comparison: { activeSec: 3000, activeChangePct: 20 },
  ...extra,
});

const app = (n: number, category: "focus" | "neutral" | "distraction" = "neutral") => ({
  appId: `org.example.app${n}`,
  appName: `App ${String(n).padStart(2, "0")}`,
  category,
  activityCategory: "other" as const,
  totalSec: 100 * (30 - n),
  sharePct: 1,
  sessionCount: n === 1 ? 3 : 0,
});

const known = (n: number, excluded = false): ScreenKnownAppDto => ({
  appId: `org.example.known${n}`,
  appName: `Known ${n}`,
  category: "neutral",
  activityCategory: "other",
  totalSec: 0,
  lastSeenAt: 0,
  excluded,
});

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.reject("get_screen_app_icon", "screen_icon_unavailable");
  applyLanguage("en");
  resetAppIcons();
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  vi.restoreAllMocks();
});

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const rankedNames = () => [...document.querySelectorAll(".screen-apps .screen-app-name")].map((el) => el.textContent);

describe("ScreenActivityPage", () => {
  it("filters apps and segments by productivity, activity and search, within its caps", () => {
    const apps = [...Array.from({ length: 24 }, (_, i) => app(i + 1)), app(25, "distraction")];
    const timeline = [
      segment("a"),
      segment("b", {
        appId: "org.example.game",
        appName: "Game",
        category: "distraction",
        activityCategory: "entertainment",
      }),
      segment("c", {
        appId: "org.example.chat",
        appName: "Chat",
        category: "distraction",
        activityCategory: "communication",
      }),
    ];
    const knownApps = Array.from({ length: 45 }, (_, i) => known(i, i === 3));
    render(
      <ScreenActivityPage
        screen={status({ apps, timeline })}
        knownApps={knownApps}
        onSetExclusions={() => undefined}
      />,
    );
    expect(rankedNames()).toHaveLength(20);
    expect(view.getByText("25 apps")).toBeTruthy();
    expect(document.querySelectorAll(".screen-exclusions li")).toHaveLength(40);
    expect(view.getByText("1 excluded")).toBeTruthy();

    fireEvent.change(view.getByLabelText("Filter Productivity"), { target: { value: "distraction" } });
    expect(rankedNames()).toEqual(["App 25"]);
    expect(view.getByText("Segments and focus backfill (2)")).toBeTruthy();
    fireEvent.change(view.getByLabelText("Search apps or segments"), { target: { value: " GAME " } });
    expect(view.getByText("No screen activity in this range, or no matches.")).toBeTruthy();
    expect(view.getByText("Segments and focus backfill (1)")).toBeTruthy();
    fireEvent.change(view.getByLabelText("Search apps or segments"), { target: { value: "" } });
    fireEvent.change(view.getByLabelText("Filter Activity Category"), { target: { value: "communication" } });
    expect(view.getByText("Segments and focus backfill (1)")).toBeTruthy();
    expect(rankedNames()).toEqual([]);
  });

  it("raises range scopes only for a valid order, and day controls for their scopes", () => {
    expect(rangeFromChange("today", "2026-05-10")).toBe("range:2026-05-10:2026-05-10");
    expect(rangeToChange("range:2026-05-10:2026-05-10", "2026-05-01")).toBeNull();
    expect(rangeFromChange("range:2026-05-01:2026-05-03", "2026-05-04")).toBeNull();
    expect(rangeToChange("range:2026-05-01:2026-05-03", "2026-05-09")).toBe("range:2026-05-01:2026-05-09");
    expect(rangeFromChange("today", "")).toBeNull();

    const onScopeChange = vi.fn();
    render(<ScreenActivityPage screen={status()} scope="today" onScopeChange={onScopeChange} />);
    fireEvent.click(view.getByRole("button", { name: "Range" }));
    fireEvent.change(view.getByLabelText("Range Start Date"), { target: { value: "2026-05-10" } });
    fireEvent.change(view.getByLabelText("Select screen activity date"), { target: { value: "2026-03-01" } });
    fireEvent.click(view.getByRole("button", { name: "Last 7 Days" }));
    expect(onScopeChange.mock.calls).toEqual([["range:2026-05-10:2026-05-10"], ["date:2026-03-01"], ["7d"]]);
    expect(view.getByRole("button", { name: "Today" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("draws the timeline and the unrecorded time only for day scopes", () => {
    const timeline = [segment("a", { widthPct: 0.1 }), segment("b", { isAfk: true, category: "neutral" })];
    const { rerender } = render(<ScreenActivityPage screen={status({ timeline })} scope="today" />);
    const bars = document.querySelectorAll(".screen-timeline-bar rect");
    expect(bars).toHaveLength(2);
    expect(bars[0].getAttribute("width")).toBe("0.35");
    expect(bars[0].getAttribute("class")).toBe("screen-seg-focus");
    expect(bars[1].getAttribute("class")).toBe("screen-seg-afk");
    expect(bars[1].textContent).toBe("09:00–09:10 · Editor(Idle) · Development · 10 min");
    expect(view.getByText(/Unrecorded/)).toBeTruthy();
    expect((document.querySelector(".screen-segments-card") as HTMLDetailsElement).open).toBe(true);

    rerender(<ScreenActivityPage screen={status({ timeline })} scope="7d" />);
    expect(document.querySelector(".screen-timeline-bar")).toBeNull();
    expect(view.queryByText(/Unrecorded/)).toBeNull();
    expect((document.querySelector(".screen-segments-card") as HTMLDetailsElement).open).toBe(false);
  });

  it("shows the comparison with its sign, and none while paused or without a change", () => {
    const line = () => document.querySelector(".screen-comparison")?.textContent ?? null;
    const { rerender } = render(
      <ScreenActivityPage screen={status({ comparison: { activeSec: 60, activeChangePct: 0 } })} />,
    );
    expect(line()).toBe("+0% (previous period 1 min)");
    rerender(<ScreenActivityPage screen={status({ comparison: { activeSec: 60, activeChangePct: -12.5 } })} />);
    expect(line()).toBe("-12.5% (previous period 1 min)");
    rerender(<ScreenActivityPage screen={status({ comparison: { activeSec: 60, activeChangePct: null } })} />);
    expect(line()).toBeNull();
    rerender(<ScreenActivityPage screen={status({ stage: "privacy_paused" })} onPausePrivacy={() => undefined} />);
    expect(line()).toBeNull();
    expect(view.getByText("Privacy Paused")).toBeTruthy();
    expect(view.getByRole("button", { name: "Resume Tracking" })).toBeTruthy();
  });

  it("an open-ended pause, as the bridge parses its 64-bit deadline, stays paused until resumed", () => {
    // The native reply text carries 9223372036854775807; the bridge parses it with JSON.parse.
    const reply = JSON.parse('{"stage":"privacy_paused","pausedUntil":9223372036854775807}') as ScreenStatusDto;
    expect(reply.pausedUntil).toBeGreaterThanOrEqual(2 ** 53);
    expect(Number.isSafeInteger(reply.pausedUntil)).toBe(false);
    const pause = vi.fn();
    const view = render(<ScreenActivityPage screen={status(reply)} onPausePrivacy={pause} />);
    expect(view.getByText("Privacy Paused")).toBeTruthy();
    expect(view.queryByText(/1970|292278994|Invalid Date|NaN/)).toBeNull();
    fireEvent.click(view.getByRole("button", { name: "Resume Tracking" }));
    expect(pause).toHaveBeenCalledWith(0);
  });

  it("asks for an icon once and falls back to the first letter", async () => {
    render(
      <>
        <AppIcon appId="org.example.a" appName="  zebra" />
        <AppIcon appId="org.example.a" appName="zebra" />
        <AppIcon appId="org.example.b" appName="   " />
      </>,
    );
    await act(() => flush(5));
    expect(callsOf("get_screen_app_icon")).toEqual([{ appId: "org.example.a" }, { appId: "org.example.b" }]);
    expect([...document.querySelectorAll(".screen-app-badge")].map((el) => el.textContent)).toEqual(["Z", "Z", "?"]);
  });

  it("shows an icon from its PNG bytes and keeps it for later icons of the app", async () => {
    const made = vi.fn(() => "blob:icon-1");
    Object.defineProperty(URL, "createObjectURL", { value: made, configurable: true });
    bridge.respond("get_screen_app_icon", [137, 80, 78, 71]);
    const { unmount } = render(<AppIcon appId="org.example.c" appName="Cam" />);
    await act(() => flush(5));
    expect(document.querySelector("img.screen-app-icon")?.getAttribute("src")).toBe("blob:icon-1");
    unmount();
    render(<AppIcon appId="org.example.c" appName="Cam" />);
    expect(document.querySelector("img.screen-app-icon")?.getAttribute("src")).toBe("blob:icon-1");
    expect(callsOf("get_screen_app_icon")).toHaveLength(1);
    expect(made).toHaveBeenCalledTimes(1);
  });
});

describe("the screen page in the main window", () => {
  // What the next bootstrap carries: the screen as the last change left it.
  let stored: ScreenStatusDto;
  async function mountScreen(screen: ScreenStatusDto) {
    stored = screen;
    bridge.respond("get_product_readiness", {
      language: "en",
      onboardingCompleted: true,
      onboardingStep: 0,
      launchAtLogin: false,
    });
    bridge.respond("get_bootstrap", () => snapshot({ screen: stored }));
    bridge.respond("get_screen_apps", [known(1)]);
    render(<WorkspaceView mode="main" section="screen" />);
    await act(() => flush(10));
  }
  const strip = () => [...document.querySelectorAll(".feedback")].map((el) => el.textContent).join("|");

  it("reads the apps, changes the scope, exports it and deletes a segment of it", async () => {
    const today = status({ timeline: [segment("a")] });
    await mountScreen(today);
    expect(callsOf("get_screen_apps")).toHaveLength(1);
    expect(view.getByText("Known 1")).toBeTruthy();

    const yesterday = status({ dateLabel: "2026-03-09", timeline: [segment("y", { appName: "Yesterday App" })] });
    bridge.respond("get_screen_status", yesterday);
    fireEvent.click(view.getByRole("button", { name: "Yesterday" }));
    await act(() => flush(10));
    expect(callsOf("get_screen_status")).toEqual([{ scope: "yesterday" }]);
    expect(view.getByText("2026-03-09")).toBeTruthy();
    expect(callsOf("get_screen_apps")).toHaveLength(2);

    bridge.respond("export_screen_data", "/data/exports/screen-2026-03-09.csv");
    fireEvent.click(view.getByRole("button", { name: "CSV" }));
    await act(() => flush(10));
    expect(callsOf("export_screen_data")).toEqual([{ scope: "yesterday", format: "csv" }]);
    expect(strip()).toContain("Exported to /data/exports/screen-2026-03-09.csv");

    bridge.respond("delete_screen_activity", today);
    bridge.respond("get_screen_status", status({ dateLabel: "2026-03-09", timeline: [] }));
    fireEvent.click(view.getByRole("button", { name: "Delete screen activity for Yesterday App at 09:00" }));
    await act(() => flush(5));
    const dialog = view.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Confirm Delete" }));
    await act(() => flush(10));
    expect(callsOf("delete_screen_activity")).toEqual([{ id: "y" }]);
    expect(callsOf("get_screen_status")).toEqual([{ scope: "yesterday" }, { scope: "yesterday" }]);
    expect(view.queryByRole("dialog")).toBeNull();
    expect(strip()).toContain("Screen activity segment deleted. Daily summaries recalculated.");
    expect(view.queryByText(/Yesterday App/)).toBeNull();
    expect(callsOf("get_screen_apps").length).toBeGreaterThanOrEqual(3);
  });

  it("switches tracking and the privacy pause through their commands", async () => {
    await mountScreen(status({ enabled: false, stage: "disabled", currentAppId: null, currentAppName: null }));
    bridge.respond("set_screen_tracking", () => (stored = status()));
    fireEvent.click(view.getByRole("switch", { name: "Toggle Screen Activity Tracking" }));
    await act(() => flush(10));
    expect(callsOf("set_screen_tracking")).toEqual([{ enabled: true }]);
    expect(strip()).toContain("Screen activity tracking on");
    expect(view.getByRole("switch").getAttribute("aria-checked")).toBe("true");

    bridge.respond("pause_screen_tracking", () => (stored = status({ stage: "privacy_paused" })));
    fireEvent.click(view.getByRole("button", { name: "Privacy pause 15m" }));
    await act(() => flush(10));
    expect(callsOf("pause_screen_tracking")).toEqual([{ minutes: 15 }]);
    expect(strip()).toContain("Privacy pause on for 15 minutes");

    bridge.respond("set_screen_exclusions", status());
    fireEvent.click(view.getByRole("button", { name: "Exclude Current App" }));
    await act(() => flush(10));
    expect(callsOf("set_screen_exclusions")).toEqual([{ appIds: ["org.example.editor"] }]);
  });
});
