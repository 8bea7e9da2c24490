import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { DataStorageDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { snapshot } from "../../test/workspaceFixtures";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { backupKindLabel } from "./DataStoragePage";

let bridge: FakeBridge;

const backup = (name: string, extra: Partial<DataStorageDto["backups"][number]> = {}) => ({
  name,
  path: `/data/backups/${name}`,
  createdAt: 1_750_000_000,
  sizeBytes: 2048,
  valid: true,
  schemaVersion: 8,
  ...extra,
});

const storage = (backups: DataStorageDto["backups"]): DataStorageDto => ({
  dbPath: "/data/tesmo.sqlite3",
  dataDir: "/data",
  backupsDir: "/data/backups",
  dbSizeBytes: 4096,
  backups,
});

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", {
    language: "en",
    onboardingCompleted: true,
    onboardingStep: 0,
    launchAtLogin: false,
  });
  bridge.respond("get_bootstrap", () => snapshot());
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  vi.restoreAllMocks();
});

async function mountStorage(data: DataStorageDto) {
  bridge.respond("get_data_storage", data);
  render(<WorkspaceView mode="main" section="settings:storage" />);
  await act(() => flush(10));
}

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const strip = () => [...document.querySelectorAll(".feedback")].map((el) => el.textContent).join("|");

describe("DataStoragePage", () => {
  it("labels each backup by its prefix", () => {
    expect(backupKindLabel("tesmo-pre-v7-0b4c.sqlite3")).toBe("Auto backup before upgrade");
    expect(backupKindLabel("tesmo-pre-purge-1-x.sqlite3")).toBe("Safety backup before cleanup");
    expect(backupKindLabel("tesmo-pre-restore-1-x.sqlite3")).toBe("Safety backup before restore");
    expect(backupKindLabel("tesmo-backup-1-x.sqlite3")).toBe("Manual Full Backup");
    expect(backupKindLabel("anything.sqlite3")).toBe("Manual Full Backup");
  });

  it("lists the backups with their facts; an invalid one cannot be restored but can be deleted", async () => {
    await mountStorage(
      storage([
        backup("tesmo-backup-1-a.sqlite3"),
        backup("broken.sqlite3", { valid: false, schemaVersion: null, createdAt: 0 }),
      ]),
    );
    const lines = [...document.querySelectorAll(".storage-backup")];
    expect(lines).toHaveLength(2);
    expect(lines[0].textContent).toContain("Manual Full Backup");
    expect(lines[0].textContent).toContain("Schema v8");
    expect(lines[1].textContent).toContain("— · ");
    expect(lines[1].textContent).toContain("Invalid backup");
    expect(within(lines[1] as HTMLElement).getByRole("button", { name: "Restore" })).toHaveProperty("disabled", true);
    expect(
      within(lines[1] as HTMLElement).getByRole("button", {
        name: "Delete backup Manual Full Backup (broken.sqlite3)",
      }),
    ).toHaveProperty("disabled", false);
    expect(screen.getByText("/data/backups")).toBeTruthy();
  });

  it("names the platform the shell marks, not the status constant", async () => {
    bridge.respond("get_bootstrap", () => snapshot({ status: { platform: "macOS", schemaVersion: 8 } as never }));
    document.documentElement.dataset.platform = "Linux";
    try {
      await mountStorage(storage([]));
      const facts = document.querySelector(".storage-facts")!;
      expect(facts.textContent).toContain("PlatformLinux");
      expect(facts.textContent).not.toContain("macOS");
    } finally {
      delete document.documentElement.dataset.platform;
    }
  });

  it("asks before deleting, restoring and cleaning up; declining sends nothing", async () => {
    await mountStorage(storage([backup("tesmo-pre-purge-1-a.sqlite3")]));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fireEvent.click(
      screen.getByRole("button", { name: "Delete backup Safety backup before cleanup (tesmo-pre-purge-1-a.sqlite3)" }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    fireEvent.click(screen.getByRole("button", { name: "Clean Up History" }));
    await act(() => flush(5));
    expect(confirm.mock.calls.map((call) => call[0])).toEqual([
      "Delete “Safety backup before cleanup (tesmo-pre-purge-1-a.sqlite3)”?",
      "Restoring this backup replaces the current database. A safety backup is saved first, and the restore takes effect after Tesmo quits and reopens. Continue?",
      "Clean up Screen Activity and Focus Sessions older than 90 days? A safety backup is created first.",
    ]);
    expect(callsOf("delete_data_backup")).toEqual([]);
    expect(callsOf("schedule_data_restore")).toEqual([]);
    expect(callsOf("purge_historical_data")).toEqual([]);
  });

  it("names the backup's file in the delete question and button, so two backups of one kind stay apart", async () => {
    await mountStorage(storage([backup("tesmo-backup-1-a.sqlite3"), backup("tesmo-backup-2-b.sqlite3")]));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const buttons = screen.getAllByRole("button", { name: /^Delete backup Manual Full Backup/ });
    expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual([
      "Delete backup Manual Full Backup (tesmo-backup-1-a.sqlite3)",
      "Delete backup Manual Full Backup (tesmo-backup-2-b.sqlite3)",
    ]);
    fireEvent.click(buttons[1] as HTMLElement);
    expect(confirm).toHaveBeenLastCalledWith("Delete “Manual Full Backup (tesmo-backup-2-b.sqlite3)”?");
    applyLanguage("zh");
    fireEvent.click(buttons[0] as HTMLElement);
    expect(confirm).toHaveBeenLastCalledWith("删除「手动完整备份 (tesmo-backup-1-a.sqlite3)」？");
    expect(callsOf("delete_data_backup")).toEqual([]);
  });

  it("performs the confirmed actions and reports them", async () => {
    await mountStorage(storage([backup("tesmo-backup-1-a.sqlite3")]));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    bridge.respond("delete_data_backup", storage([]));
    fireEvent.click(
      screen.getByRole("button", { name: "Delete backup Manual Full Backup (tesmo-backup-1-a.sqlite3)" }),
    );
    await act(() => flush(10));
    expect(callsOf("delete_data_backup")).toEqual([{ name: "tesmo-backup-1-a.sqlite3" }]);
    expect(strip()).toContain("Backup deleted");
    expect(document.querySelectorAll(".storage-backup")).toHaveLength(0);

    bridge.respond("create_data_backup", storage([backup("tesmo-backup-2-b.sqlite3")]));
    fireEvent.click(screen.getByRole("button", { name: "Back Up Now" }));
    await act(() => flush(10));
    expect(strip()).toContain("Full database backup created");
    expect(document.querySelectorAll(".storage-backup")).toHaveLength(1);

    bridge.respond("schedule_data_restore", {
      backupPath: "/data/backups/tesmo-backup-2-b.sqlite3",
      safetyBackupPath: "/data/backups/s.sqlite3",
      restartRequired: true,
    });
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await act(() => flush(10));
    expect(callsOf("schedule_data_restore")).toEqual([{ name: "tesmo-backup-2-b.sqlite3" }]);
    expect(strip()).toContain(
      "Restore scheduled. Safety backup: /data/backups/s.sqlite3. Quit and reopen Tesmo to finish.",
    );

    fireEvent.click(screen.getByLabelText("Focus Sessions"));
    fireEvent.change(screen.getByLabelText("Before"), { target: { value: "30" } });
    bridge.respond("purge_historical_data", {
      safetyBackupPath: "/data/backups/p.sqlite3",
      screenDeleted: 3,
      focusDeleted: 0,
      cutoff: 1,
    });
    fireEvent.click(screen.getByRole("button", { name: "Clean Up History" }));
    await act(() => flush(10));
    expect(callsOf("purge_historical_data")).toEqual([{ days: 30, includeScreen: true, includeFocus: false }]);
    expect(strip()).toContain(
      "Removed 3 screen segments and 0 focus sessions. Safety backup: /data/backups/p.sqlite3.",
    );

    bridge.reject("run_storage_maintenance", "storage_error");
    fireEvent.click(screen.getByRole("button", { name: "Verify daily summaries and flush WAL" }));
    await act(() => flush(10));
    expect(strip()).toContain("Could not write to local storage. Check the database and try again.");
  });

  it("disables cleanup with neither kind ticked", async () => {
    await mountStorage(storage([]));
    expect(screen.getByText(/No backups yet/)).toBeTruthy();
    const cleanupForm = within(document.querySelector(".storage-cleanup") as HTMLElement);
    fireEvent.click(cleanupForm.getByLabelText("Screen Activity"));
    fireEvent.click(cleanupForm.getByLabelText("Focus Sessions"));
    expect(screen.getByRole("button", { name: "Clean Up History" })).toHaveProperty("disabled", true);
  });
});
