import { useState } from "react";

import { formatByteSize } from "../../i18n/format";
import { localeTag } from "../../i18n/language";
import { translate } from "../../i18n/translate";
import { api } from "../../lib/api";
import { desktopPlatform } from "../../lib/platform";
import type { DataBackupDto, DataStorageDto, ShellStatus } from "../../lib/types";
import { Icon } from "../workspace/icons";
import "./DataStoragePage.css";

/** The kind of a backup by its file-name prefix; the first match wins. */
export function backupKindLabel(name: string): string {
  if (name.startsWith("tesmo-pre-restore")) return translate("Safety backup before restore");
  if (name.startsWith("tesmo-pre-purge")) return translate("Safety backup before cleanup");
  if (name.startsWith("tesmo-pre-v")) return translate("Auto backup before upgrade");
  return translate("Manual Full Backup");
}

/** What a destructive action on a backup names: its kind alone repeats across the list (every manual backup is a
 * "Manual Full Backup"), so the file name goes with it and the person sees which one goes. */
export function backupTitle(name: string): string {
  return `${backupKindLabel(name)} (${name})`;
}

function formatCreatedAt(createdAt: number): string {
  if (!(createdAt > 0)) return "—";
  return new Intl.DateTimeFormat(localeTag(), { dateStyle: "medium", timeStyle: "short" }).format(
    new Date(createdAt * 1000),
  );
}

const CLEANUP_DAYS = [30, 90, 180, 365] as const;

export interface DataStoragePageProps {
  status: ShellStatus | null | undefined;
  data: DataStorageDto | null;
  busy: boolean;
  onRunMaintenance: () => void;
  onCreateBackup: () => void;
  onDeleteBackup: (name: string) => void;
  onRestoreBackup: (name: string) => void;
  onPurge: (days: number, includeScreen: boolean, includeFocus: boolean) => void;
}

/** The page "settings:storage": where the data lives, the full backups, cleanup and maintenance. It only draws
 * and raises callbacks; the workspace performs the commands and asks for the confirmations. */
export function DataStoragePage({ status, data, busy, ...on }: DataStoragePageProps) {
  const [days, setDays] = useState<number>(90);
  const [includeScreen, setIncludeScreen] = useState(true);
  const [includeFocus, setIncludeFocus] = useState(true);
  const backups = data?.backups ?? [];
  const dbPath = data?.dbPath || status?.dbPath || "—";
  const size = data ? data.dbSizeBytes : status?.dbSizeBytes;

  return (
    <div className="storage-page">
      <section className="card storage-card">
        <header className="storage-card-header">
          <div>
            <h3>{translate("Full Data Backup")}</h3>
            <p>
              {translate(
                "Uses a consistent SQLite snapshot including tasks, focus, screen activity, category rules, wellbeing, and settings.",
              )}
            </p>
          </div>
          <button type="button" className="button primary" disabled={busy} onClick={on.onCreateBackup}>
            <Icon name="database" size="small" />
            {translate("Back Up Now")}
          </button>
        </header>
        <p className="storage-note">
          {translate(
            "This is a full database backup, not the JSON/CSV stats export on Screen Activity. Tesmo also creates tesmo-pre-v* backups before migrations and upgrades. Clipboard content is excluded unless enabled under General / Clipboard History.",
          )}
        </p>
        <details className="storage-details">
          <summary>{translate("Location & Technical Details")}</summary>
          <dl>
            <dt>{translate("Database Location")}</dt>
            <dd>{dbPath}</dd>
            <dt>{translate("Data Folder")}</dt>
            <dd>{data?.dataDir || "—"}</dd>
            <dt>{translate("Backups Folder")}</dt>
            <dd>{data?.backupsDir || "—"}</dd>
            <dt>{translate("Database Size (incl. WAL)")}</dt>
            <dd>{formatByteSize(size)}</dd>
          </dl>
        </details>
        {backups.length === 0 ? (
          <p className="storage-empty">
            {translate("No backups yet. Choose ")}“{translate("Back Up Now")}”
            {translate(" to create the first full snapshot.")}
          </p>
        ) : (
          <ul className="storage-backups">
            {backups.map((backup) => (
              <BackupLine key={backup.path || backup.name} backup={backup} busy={busy} on={on} />
            ))}
          </ul>
        )}
      </section>

      <section className="card storage-card">
        <h3>{translate("Clean Up by Range")}</h3>
        <p>
          {translate(
            "Cleanup creates a full safety backup first, then deletes screen activity and/or completed focus sessions before the cutoff. This cannot be undone in the app; restore from a backup above.",
          )}
        </p>
        <div className="storage-cleanup">
          <label>
            {translate("Before")}
            <select value={days} disabled={busy} onChange={(event) => setDays(Number(event.target.value))}>
              {CLEANUP_DAYS.map((choice) => (
                <option key={choice} value={choice}>
                  {translate(`${choice} days`)}
                </option>
              ))}
            </select>
          </label>
          <label>
            <input
              type="checkbox"
              checked={includeScreen}
              onChange={(event) => setIncludeScreen(event.target.checked)}
            />
            {translate("Screen Activity")}
          </label>
          <label>
            <input type="checkbox" checked={includeFocus} onChange={(event) => setIncludeFocus(event.target.checked)} />
            {translate("Focus Sessions")}
          </label>
          <button
            type="button"
            className="button danger"
            disabled={busy || (!includeScreen && !includeFocus)}
            onClick={() => on.onPurge(days, includeScreen, includeFocus)}
          >
            {translate("Clean Up History")}
          </button>
        </div>
      </section>

      <section className="card storage-card">
        <dl className="storage-facts">
          <dt>{translate("Platform")}</dt>
          <dd>{desktopPlatform(status?.platform ?? "—")}</dd>
          <dt>{translate("Database Schema")}</dt>
          <dd>{status ? `v${status.schemaVersion}` : "—"}</dd>
          <dt>{translate("Report Time Zone")}</dt>
          <dd>{status?.reportTimeZone ?? "—"}</dd>
        </dl>
        {status?.lastError && (
          <p className="storage-error">{translate("Last error: {error}", { error: status.lastError })}</p>
        )}
        <button type="button" className="button soft" disabled={busy} onClick={on.onRunMaintenance}>
          <Icon name="database" size="small" />
          {translate("Verify daily summaries and flush WAL")}
        </button>
      </section>
    </div>
  );
}

function BackupLine({
  backup,
  busy,
  on,
}: {
  backup: DataBackupDto;
  busy: boolean;
  on: Pick<DataStoragePageProps, "onDeleteBackup" | "onRestoreBackup">;
}) {
  const kind = backupKindLabel(backup.name);
  const schema = backup.valid ? `Schema v${backup.schemaVersion ?? "?"}` : translate("Invalid backup");
  return (
    <li className="storage-backup" data-valid={backup.valid}>
      <div>
        <strong>{kind}</strong>
        <span className="storage-backup-meta">
          {formatCreatedAt(backup.createdAt)} · {formatByteSize(backup.sizeBytes)} · {schema}
        </span>
      </div>
      <div className="storage-backup-actions">
        <button
          type="button"
          className="button soft"
          disabled={busy || !backup.valid}
          onClick={() => on.onRestoreBackup(backup.name)}
        >
          {translate("Restore")}
        </button>
        <button
          type="button"
          className="button ghost danger"
          disabled={busy}
          aria-label={translate("Delete backup {backup}", { backup: backupTitle(backup.name) })}
          onClick={() => on.onDeleteBackup(backup.name)}
        >
          {translate("Delete")}
        </button>
      </div>
    </li>
  );
}

type Run = <T>(
  work: () => Promise<T>,
  options?: { done?: (reply: T) => string | void; reload?: boolean },
) => Promise<boolean>;

/** The page's actions as the workspace performs them: the system's confirmation where one is asked, then the
 * command through the workspace's action pattern (busy flag, feedback strip, reload). Declining sends nothing. */
export function dataStorageActions(
  run: Run,
  setStorage: (storage: DataStorageDto) => void,
  confirm: (message: string) => boolean = (message) => window.confirm(message),
) {
  const reread = () => api.getDataStorage().then(setStorage, () => undefined);
  return {
    onCreateBackup: () =>
      void run(() => api.createDataBackup(), {
        done: (reply) => {
          setStorage(reply);
          return translate("Full database backup created");
        },
      }),
    onRestoreBackup: (name: string) => {
      const message = translate(
        "Restoring this backup replaces the current database. A safety backup is saved first, and the restore takes effect after Tesmo quits and reopens. Continue?",
      );
      if (!confirm(message)) return;
      void run(() => api.scheduleDataRestore(name), {
        done: (reply) => {
          void reread();
          return translate("Restore scheduled. Safety backup: {path}. Quit and reopen Tesmo to finish.", {
            path: reply.safetyBackupPath,
          });
        },
      });
    },
    onDeleteBackup: (name: string) => {
      if (!confirm(translate("Delete “{backup}”?", { backup: backupTitle(name) }))) return;
      void run(() => api.deleteDataBackup(name), {
        done: (reply) => {
          setStorage(reply);
          return translate("Backup deleted");
        },
      });
    },
    onPurge: (days: number, includeScreen: boolean, includeFocus: boolean) => {
      const what = translate(
        includeScreen && includeFocus
          ? "Screen Activity and Focus Sessions"
          : includeScreen
            ? "Screen Activity"
            : "Focus Sessions",
      );
      if (
        !confirm(translate("Clean up {what} older than {days} days? A safety backup is created first.", { what, days }))
      )
        return;
      void run(() => api.purgeHistoricalData(days, includeScreen, includeFocus), {
        reload: true,
        done: (reply) => {
          void reread();
          return translate("Removed {screen} screen segments and {focus} focus sessions. Safety backup: {path}.", {
            screen: reply.screenDeleted,
            focus: reply.focusDeleted,
            path: reply.safetyBackupPath,
          });
        },
      });
    },
    onRunMaintenance: () =>
      void run(() => api.runStorageMaintenance(), {
        reload: true,
        done: () => translate("Daily summaries verified and WAL flushed"),
      }),
  };
}
