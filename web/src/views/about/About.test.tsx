import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot } from "../../test/workspaceFixtures";
import type { ReleaseInfoDto, ThirdPartyComponentDto } from "../../lib/types";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { AboutPage } from "./AboutPage";
import { OnboardingGuide } from "./OnboardingGuide";
import { buildChannelLabel, signatureLabel } from "./releaseFacts";

let bridge: FakeBridge;

const RELEASE: ReleaseInfoDto = {
  appVersion: "0.1.2",
  schemaVersion: 7,
  buildChannel: "local-candidate",
  buildProfile: "release",
  buildCommit: "abc1234",
  signature: { kind: "unsigned", teamId: null },
};

function component(name: string, extra: Partial<ThirdPartyComponentDto> = {}): ThirdPartyComponentDto {
  return { name, version: "1.0.0", sourceKind: "native", license: "MIT", repository: "", licenseFile: true, ...extra };
}

/** 81 "libalpha" components and 20 others; one web package; two without a licence file. */
function table() {
  const components = [
    component("react", { sourceKind: "web", version: "19.3.1" }),
    ...Array.from({ length: 81 }, (_, i) => component(`libalpha${i}`, { license: "LGPL-2.1+" })),
    ...Array.from({ length: 19 }, (_, i) => component(`zlib${i}`, { license: "Zlib", licenseFile: i > 1 })),
  ];
  return { generatedOn: "2026-12-19", appVersion: "0.1.2", components };
}

beforeEach(() => {
  bridge = installFakeBridge();
  applyLanguage("en");
  bridge.respond("get_release_info", RELEASE);
  bridge.respond("get_third_party_components", table());
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

async function showAbout() {
  render(<AboutPage dbPath="/data/tesmo.sqlite3" />);
  await act(() => flush());
}

const fact = (term: string) => screen.getByText(term).closest(".about-fact")!.querySelector("dd")!.textContent;
const rows = () => screen.queryByRole("list", { name: "Third-Party Components" })?.querySelectorAll("li").length ?? 0;

describe("release facts", () => {
  it.each([
    [null, "Checking…", "Reading the code signature of the running executable", "warn"],
    [
      { kind: "developer-id", teamId: "AB12" },
      "Signed with Developer ID",
      "Team AB12 · Notarized and Gatekeeper-ready",
      "ok",
    ],
    [{ kind: "developer-id", teamId: null }, "Signed with Developer ID", "Developer ID signature", "ok"],
    [{ kind: "adhoc", teamId: null }, "Local ad-hoc signature", "No distribution certificate or notarization", "warn"],
    [{ kind: "mystery", teamId: null }, "Unsigned", "This build has no verifiable code signature.", "danger"],
  ])("signature %j reads %s", (signature, label, detail, tone) => {
    expect(signatureLabel(signature as never)).toEqual({ label, detail, tone });
  });

  it.each([
    [undefined, "Local Candidate"],
    ["local-debug", "Local Debug"],
    ["local-candidate", "Local Release Candidate"],
    ["nightly", "nightly"],
  ])("channel %s reads %s", (channel, label) => {
    expect(buildChannelLabel(channel)).toBe(label);
  });
});

describe("AboutPage", () => {
  it("shows the release facts it reads each time it is shown", async () => {
    await showAbout();
    expect(fact("Product Version")).toBe("v0.1.2");
    expect(fact("Database Schema")).toBe("Schema v7");
    expect(fact("Build Channel")).toBe("Local Release Candidate");
    expect(fact("Build Type")).toBe("Release");
    expect(fact("Build Commit")).toBe("abc1234");
    expect(fact("Local Database Path")).toBe("/data/tesmo.sqlite3");
    const badge = screen.getByText("Unsigned");
    expect(badge.className).toBe("about-badge is-danger");
    expect(fact("Signature Details")).toBe("This build has no verifiable code signature.");
    expect(callsOf("get_release_info")).toHaveLength(1);
  });

  it("a release read that fails leaves dashes and shows its text as the signature detail", async () => {
    bridge.reject("get_release_info", "storage_unavailable");
    await showAbout();
    expect(fact("Product Version")).toBe("—");
    expect(fact("Build Type")).toBe("Debug");
    expect(fact("Build Commit")).toBe("unknown");
    expect(fact("Signature Details")).not.toBe("Reading the code signature of the running executable");
    expect(fact("Signature Details")).not.toBe("");
  });

  it("sums up the component table and its missing licence files", async () => {
    await showAbout();
    expect(screen.getByText("101 third-party components · 3 license identifiers · Generated 2026-12-19")).toBeTruthy();
    expect(screen.getByText("1 web component · 100 native components")).toBeTruthy();
    expect(
      screen.getByText(/2 components do not include a standalone license file; their metadata is authoritative\./),
    ).toBeTruthy();
  });

  it("lists 80 of 81 matches with Show all 81; 80 matches show whole; the search looks at name, version, licence and kind", async () => {
    await showAbout();
    expect(rows()).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "View Component List" }));
    const search = screen.getByRole("searchbox", { name: "Search components or licenses" });
    fireEvent.change(search, { target: { value: "  LGPL " } });
    expect(rows()).toBe(80);
    fireEvent.click(screen.getByRole("button", { name: "Show all 81" }));
    expect(rows()).toBe(81);
    fireEvent.click(screen.getByRole("button", { name: "Show first 80" }));
    expect(rows()).toBe(80);

    fireEvent.change(search, { target: { value: "libalpha" } });
    fireEvent.change(search, { target: { value: "libalpha1" } });
    expect(rows()).toBe(11);
    fireEvent.change(search, { target: { value: "19.3" } });
    expect(rows()).toBe(1);
    fireEvent.change(search, { target: { value: "web" } });
    expect(within(screen.getByRole("list")).getByText("react")).toBeTruthy();
    fireEvent.change(search, { target: { value: "nothing like it" } });
    expect(screen.getByText("No matching components.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Show / })).toBeNull();
  });

  it("exactly 80 matches show all of them and no toggle", async () => {
    const components = Array.from({ length: 80 }, (_, i) => component(`c${i}`));
    bridge.respond("get_third_party_components", { generatedOn: "2026-12-19", appVersion: "0.1.2", components });
    await showAbout();
    fireEvent.click(screen.getByRole("button", { name: "View Component List" }));
    expect(rows()).toBe(80);
    expect(screen.queryByRole("button", { name: /^Show / })).toBeNull();
    expect(screen.getByText(/All components include an upstream license file\./)).toBeTruthy();
  });

  it("component names are text, never markup", async () => {
    bridge.respond("get_third_party_components", {
      generatedOn: "2026-12-19",
      appVersion: "0.1.2",
      components: [component("<img src=x>")],
    });
    await showAbout();
    fireEvent.click(screen.getByRole("button", { name: "View Component List" }));
    expect(screen.getByText("<img src=x>")).toBeTruthy();
    expect(document.querySelector("img")).toBeNull();
  });

  it("writes the full notices: Writing… while it runs, then the path, or the failure in the same line", async () => {
    const reply = deferred<string>();
    bridge.respond("open_third_party_licenses", () => reply.promise);
    await showAbout();
    fireEvent.click(screen.getByRole("button", { name: "Full License Notices" }));
    expect((screen.getByRole("button", { name: "Writing…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      reply.resolve("/home/u/Tesmo Third-Party Notices.md");
      await flush();
    });
    expect(screen.getByText("Full license notices written to /home/u/Tesmo Third-Party Notices.md")).toBeTruthy();
    bridge.reject("open_third_party_licenses", "notices_open_failed");
    fireEvent.click(screen.getByRole("button", { name: "Full License Notices" }));
    await act(() => flush());
    expect(screen.getByRole("status").textContent).toMatch(/notices_open_failed/);
  });
});

describe("version capsule", () => {
  beforeEach(() => {
    bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: true, onboardingStep: 0 });
    bridge.respond("get_bootstrap", () => snapshot({ status: { dbPath: "/d/tesmo.sqlite3" } } as never));
  });

  it("reads the internal preview and opens a popover whose About Tesmo shows the About page", async () => {
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush(10));
    const capsule = screen.getByRole("button", { name: "Version & Update Status" });
    expect(capsule.textContent).toBe("0.1.2·Internal Preview⌄");
    fireEvent.click(capsule);
    const popover = screen.getByRole("dialog", { name: "Version & update" });
    expect(within(popover).getByText("v0.1.2")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Version & update" })).toBeNull();

    fireEvent.click(capsule);
    fireEvent.pointerDown(document.querySelector(".main-stage")!);
    expect(screen.queryByRole("dialog", { name: "Version & update" })).toBeNull();

    fireEvent.click(capsule);
    fireEvent.click(screen.getByRole("button", { name: "About Tesmo" }));
    await act(() => flush());
    expect(screen.queryByRole("dialog", { name: "Version & update" })).toBeNull();
    expect(document.querySelector("#page-about")).not.toBeNull();
    expect(fact("Local Database Path")).toBe("/d/tesmo.sqlite3");
  });

  it("says Checking… until the release info arrives, and stays so when it fails", async () => {
    bridge.reject("get_release_info", "boom");
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush(10));
    expect(screen.getByRole("button", { name: "Version & Update Status" }).textContent).toBe("Checking…⌄");
  });
});

function guide(props: Partial<Parameters<typeof OnboardingGuide>[0]> = {}) {
  const finished: unknown[] = [];
  render(
    <OnboardingGuide
      initialStep={0}
      initialLanguage="en"
      screenEnabled={false}
      clipboardEnabled={false}
      wellnessEnabled={false}
      launchAtLogin={false}
      onFinished={(readiness) => finished.push(readiness)}
      {...props}
    />,
  );
  return finished;
}

const kicker = () => document.querySelector(".onboarding-kicker")?.textContent;
const switchOf = (name: string) => screen.getByRole("switch", { name });

describe("OnboardingGuide", () => {
  it.each([
    [7, "04 / 04", "You're Ready"],
    [-2, "01 / 04", "Make Focus Visible"],
    [2, "03 / 04", "One island is enough"],
  ])("a stored step of %d opens on %s", (step, text, title) => {
    guide({ initialStep: step });
    expect(kicker()).toBe(text);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe(title);
  });

  it("moves at once, saves the step, and a failed save keeps the new step with its error", async () => {
    guide();
    expect((screen.getByRole("button", { name: "Back" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(kicker()).toBe("02 / 04");
    await act(() => flush());
    expect(callsOf("set_onboarding_step")).toEqual([{ step: 1 }]);
    bridge.reject("set_onboarding_step", "storage_unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    await act(() => flush());
    expect(kicker()).toBe("03 / 04");
    expect(screen.getByRole("alert").textContent).toBe("Could not save this choice. Try again.");
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(kicker()).toBe("02 / 04");
  });

  it("each feature switch sends the opposite and takes the sent value or the reply's; a failure leaves it", async () => {
    bridge.respond("set_clipboard_enabled", { enabled: false });
    guide({ initialStep: 1, wellnessEnabled: true });
    fireEvent.click(switchOf("Screen Activity"));
    await act(() => flush());
    expect(callsOf("set_screen_tracking")).toEqual([{ enabled: true }]);
    expect(switchOf("Screen Activity").getAttribute("aria-checked")).toBe("true");

    fireEvent.click(switchOf("Clipboard History"));
    await act(() => flush());
    expect(callsOf("set_clipboard_enabled")).toEqual([{ enabled: true }]);
    expect(switchOf("Clipboard History").getAttribute("aria-checked")).toBe("false");

    fireEvent.click(switchOf("Wellbeing Reminders"));
    await act(() => flush());
    expect(callsOf("set_wellness_reminders")).toEqual([
      { config: { enabled: false, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true } },
    ]);
    expect(switchOf("Wellbeing Reminders").getAttribute("aria-checked")).toBe("false");

    bridge.reject("set_screen_tracking", "storage_unavailable");
    fireEvent.click(switchOf("Screen Activity"));
    expect((switchOf("Screen Activity") as HTMLButtonElement).disabled).toBe(true);
    await act(() => flush());
    expect(switchOf("Screen Activity").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("alert").textContent).not.toBe("");
  });

  it("reads the stored clipboard setting as it opens; a later read never undoes its own switch, a failed one keeps the given value", async () => {
    bridge.respond("get_clipboard_settings", { enabled: true });
    guide({ initialStep: 1 });
    await act(() => flush());
    expect(switchOf("Clipboard History").getAttribute("aria-checked")).toBe("true");
    cleanup();

    const read = deferred();
    bridge.respond("get_clipboard_settings", () => read.promise);
    bridge.respond("set_clipboard_enabled", { enabled: true });
    guide({ initialStep: 1 });
    fireEvent.click(switchOf("Clipboard History"));
    await act(() => flush());
    expect(switchOf("Clipboard History").getAttribute("aria-checked")).toBe("true");
    await act(async () => {
      read.resolve({ enabled: false });
      await flush();
    });
    expect(switchOf("Clipboard History").getAttribute("aria-checked")).toBe("true");
    cleanup();

    bridge.reject("get_clipboard_settings", "storage_unavailable");
    guide({ initialStep: 1, clipboardEnabled: true });
    await act(() => flush());
    expect(switchOf("Clipboard History").getAttribute("aria-checked")).toBe("true");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("the last step's launch switch shows the stored state and takes the reply; the language switches its texts at once", async () => {
    bridge.respond("set_launch_at_login", { launchAtLogin: false });
    guide({ initialStep: 3, initialLanguage: "zh", launchAtLogin: true });
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("准备就绪");
    expect(switchOf("登录时启动 Tesmo").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(switchOf("登录时启动 Tesmo"));
    await act(() => flush());
    expect(callsOf("set_launch_at_login")).toEqual([{ enabled: false }]);
    expect(switchOf("登录时启动 Tesmo").getAttribute("aria-checked")).toBe("false");

    fireEvent.change(screen.getByRole("combobox"), { target: { value: "en" } });
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("You're Ready");
    expect(screen.getByRole("button", { name: "Get Started" })).toBeTruthy();
    await act(() => flush());
    expect(callsOf("set_app_language")).toEqual([{ language: "en" }]);
  });

  it("Skip on the first step completes like Get Started; a failed completion shows its text and frees the buttons", async () => {
    const ready = { onboardingCompleted: true, onboardingStep: 0, language: "en", launchAtLogin: false };
    bridge.reject("complete_onboarding", "storage_unavailable");
    const finished = guide();
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    await act(() => flush());
    expect(finished).toEqual([]);
    expect(screen.getByRole("alert")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Skip" }) as HTMLButtonElement).disabled).toBe(false);
    bridge.respond("complete_onboarding", ready);
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    await act(() => flush());
    expect(finished).toEqual([ready]);
  });
});

describe("welcome guide in the main window", () => {
  beforeEach(() => {
    bridge.respond("get_bootstrap", () => snapshot());
    bridge.respond("get_clipboard_settings", { enabled: true });
  });

  it("shows on a first start, brings the window forward, survives Escape, and finishing hides it and sets the language", async () => {
    bridge.respond("get_product_readiness", {
      language: "zh",
      onboardingCompleted: false,
      onboardingStep: 1,
      launchAtLogin: false,
    });
    bridge.respond("complete_onboarding", {
      language: "en",
      onboardingCompleted: true,
      onboardingStep: 0,
      launchAtLogin: false,
    });
    render(<WorkspaceView mode="main" section="footprint" />);
    await act(() => flush(10));
    expect(callsOf("open_main_window")).toEqual([{ section: "tasks" }]);
    const dialog = screen.getByRole("dialog", { name: "显示专注状态" });
    expect(within(dialog).getByRole("switch", { name: "剪贴板历史" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(document.querySelector(".onboarding-backdrop")!);
    expect(screen.getByRole("dialog", { name: "显示专注状态" })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "跳过" }));
    await act(() => flush());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.documentElement.dataset.lang).toBe("en");
  });

  it("Show Guide after turning clipboard history on in Settings shows it on", async () => {
    let stored = false;
    const settings = () => ({ enabled: stored, paused: false, retentionDays: 7, maxItems: 200, excludedApps: [] });
    bridge.respond("get_clipboard_settings", settings);
    bridge.respond("set_clipboard_enabled", (args: Record<string, unknown>) => {
      stored = args.enabled === true;
      return settings();
    });
    bridge.respond("list_clipboard_items", []);
    bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: true, onboardingStep: 0 });
    bridge.respond("reset_onboarding", { language: "en", onboardingCompleted: false, onboardingStep: 0 });
    render(<WorkspaceView mode="main" section="settings:general" />);
    await act(() => flush(10));
    const sheet = screen.getByRole("dialog", { name: "App Settings" });
    fireEvent.click(within(sheet).getByRole("switch", { name: "Enable Clipboard History" }));
    await act(() => flush());
    expect(stored).toBe(true);

    fireEvent.click(within(sheet).getByRole("button", { name: "Show Guide" }));
    await act(() => flush(10));
    const dialog = screen.getByRole("dialog", { name: "Make Focus Visible" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Continue" }));
    await act(() => flush());
    expect(within(dialog).getByRole("switch", { name: "Clipboard History" }).getAttribute("aria-checked")).toBe("true");
  });

  it("is not shown once onboarding is complete, nor ever in the panel", async () => {
    bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: true, onboardingStep: 0 });
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush(10));
    expect(document.querySelector(".onboarding-backdrop")).toBeNull();
    cleanup();
    bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: false, onboardingStep: 0 });
    render(<WorkspaceView mode="panel" section="tasks" />);
    await act(() => flush(10));
    expect(document.querySelector(".onboarding-backdrop")).toBeNull();
    expect(callsOf("open_main_window")).toEqual([]);
  });
});
