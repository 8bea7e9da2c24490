import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import type { ClipboardItemDto, ClipboardSettingsDto } from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { translate, translatePlural } from "../../i18n/translate";
import { SettingGroup, SettingRow, Switch } from "./controls";

export const RETENTION_DAYS = [1, 7, 30, 90, 365] as const;
export const ITEM_LIMITS = [50, 100, 200, 500] as const;

interface KnownApp {
  id: string;
  name: string;
}

/** The distinct source apps of the history, in order of first appearance, named by their first item. */
export function knownSourceApps(items: readonly ClipboardItemDto[]): KnownApp[] {
  const seen = new Map<string, KnownApp>();
  for (const item of items) {
    const id = item.sourceAppId;
    if (typeof id !== "string" || id === "" || seen.has(id)) continue;
    seen.set(id, { id, name: item.sourceAppName || id });
  }
  return [...seen.values()];
}

/**
 * The clipboard history's settings, with their own state: what was read when the section was drawn and the
 * replies of its own setters (it does not follow changes made elsewhere while it shows).
 */
export function ClipboardSettingsSection() {
  const [settings, setSettings] = useState<ClipboardSettingsDto | null>(null);
  const [bundleId, setBundleId] = useState("");
  const [knownApps, setKnownApps] = useState<KnownApp[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    api.getClipboardSettings().then(
      (reply) => alive.current && setSettings(reply),
      (failure) => alive.current && setError(describeError(failure)),
    );
    api.listClipboardItems(null, null, false).then(
      (items) => alive.current && setKnownApps(knownSourceApps(Array.isArray(items) ? items : [])),
      () => undefined,
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const act = useCallback(async (work: () => Promise<ClipboardSettingsDto>): Promise<boolean> => {
    setBusy(true);
    try {
      const reply = await work();
      if (!alive.current) return false;
      setSettings(reply);
      setError(null);
      return true;
    } catch (failure) {
      if (alive.current) setError(describeError(failure));
      return false;
    } finally {
      if (alive.current) setBusy(false);
    }
  }, []);

  if (!settings) {
    return (
      <section className="setting-group clipboard-settings">
        <h3 className="setting-group-title">{translate("Clipboard History")}</h3>
        {error && (
          <p className="setting-note error" role="alert">
            {error}
          </p>
        )}
      </section>
    );
  }

  const update = (
    patch: Partial<Pick<ClipboardSettingsDto, "retentionDays" | "maxItems" | "excludedApps" | "backupInclude">>,
  ) => {
    const next = { ...settings, ...patch };
    return act(() =>
      api.updateClipboardSettings(next.retentionDays, next.maxItems, next.excludedApps, next.backupInclude),
    );
  };
  const excluded = Array.isArray(settings.excludedApps) ? settings.excludedApps : [];
  const addExclusion = async (raw: string, fromField: boolean) => {
    const id = raw.trim();
    if (id === "" || excluded.includes(id)) return;
    if (fromField) setBundleId("");
    await update({ excludedApps: [...excluded, id] });
  };
  const choosable = knownApps.filter((app) => !excluded.includes(app.id));
  const retention = RETENTION_DAYS.includes(settings.retentionDays as never)
    ? RETENTION_DAYS
    : [...RETENTION_DAYS, settings.retentionDays].sort((a, b) => a - b);
  const limits = ITEM_LIMITS.includes(settings.maxItems as never)
    ? ITEM_LIMITS
    : [...ITEM_LIMITS, settings.maxItems].sort((a, b) => a - b);

  return (
    <div className="clipboard-settings">
      <SettingGroup title={translate("Tools · Clipboard")}>
        <SettingRow
          name="clipboard-enabled"
          title={translate("Clipboard History")}
          detail={translate("Records text, links, and images locally only. Off by default. No keystrokes, no uploads.")}
        >
          <Switch
            checked={settings.enabled}
            label={translate("Enable Clipboard History")}
            disabled={busy}
            onToggle={() => void act(() => api.setClipboardEnabled(!settings.enabled))}
          />
        </SettingRow>
        <SettingRow
          name="clipboard-copy-feedback"
          title={translate("Copy Feedback")}
          detail={translate(
            "Briefly show “Copied” on Living Island after an external copy. No tool opens and focus stays put.",
          )}
        >
          <Switch
            checked={settings.copyFeedback}
            label={translate("Enable Global Copy Feedback")}
            disabled={busy}
            onToggle={() => void act(() => api.setClipboardCopyFeedback(!settings.copyFeedback))}
          />
        </SettingRow>
        <SettingRow
          name="clipboard-open"
          title={translate("Open Clipboard")}
          detail={`${translate("Global shortcut Super+Shift+V")} ${translate(
            settings.shortcutAvailable ? "Registered" : "Not registered (shortcut conflict)",
          )}`}
        >
          {settings.enabled && (
            <button
              type="button"
              className="button"
              disabled={busy}
              onClick={() => void act(() => api.setClipboardPaused(!settings.paused))}
            >
              {translate(settings.paused ? "Resume Recording" : "Pause Recording")}
            </button>
          )}
          <button
            type="button"
            className="button"
            onClick={() => void api.openIslandClipboard().catch(() => undefined)}
          >
            {translate("Open in Island")}
          </button>
          <button
            type="button"
            className="button"
            onClick={() => void api.openClipboardWindow().catch(() => undefined)}
          >
            {translate("Full Panel")}
          </button>
        </SettingRow>
        <SettingRow
          name="clipboard-retention"
          title={translate("Retention & Capacity")}
          detail={translate("Unpinned items are trimmed when either limit is reached. Pinned items are kept.")}
        >
          <select
            aria-label={translate("Clipboard Retention")}
            value={settings.retentionDays}
            disabled={busy}
            onChange={(event) => void update({ retentionDays: Number(event.target.value) })}
          >
            {retention.map((days) => (
              <option key={days} value={days}>
                {translatePlural("1 day", "{count} days", days)}
              </option>
            ))}
          </select>
          <select
            aria-label={translate("Clipboard Item Limit")}
            value={settings.maxItems}
            disabled={busy}
            onChange={(event) => void update({ maxItems: Number(event.target.value) })}
          >
            {limits.map((count) => (
              <option key={count} value={count}>
                {translatePlural("1 item", "{count} items", count)}
              </option>
            ))}
          </select>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Privacy & Permissions · Clipboard")}>
        <SettingRow
          name="clipboard-exclusions"
          title={translate("Excluded Apps")}
          detail={translate(
            "Content copied from these apps never enters history. Pick a known app or enter an app ID.",
          )}
          below={
            excluded.length > 0 && (
              <ul className="setting-chips" aria-label={translate("Excluded Clipboard Apps")}>
                {excluded.map((id) => (
                  <li key={id}>
                    <button
                      type="button"
                      className="setting-chip"
                      disabled={busy}
                      onClick={() => void update({ excludedApps: excluded.filter((other) => other !== id) })}
                    >
                      {id}
                      {" ×"}
                    </button>
                  </li>
                ))}
              </ul>
            )
          }
        >
          {knownApps.length > 0 && (
            <select
              aria-label={translate("Add a known app to clipboard exclusions")}
              value=""
              disabled={busy}
              onChange={(event) => void addExclusion(event.target.value, false)}
            >
              <option value="">{translate("Choose an app…")}</option>
              {choosable.map((app) => (
                <option key={app.id} value={app.id}>
                  {app.name}
                </option>
              ))}
            </select>
          )}
          <input
            type="text"
            className="input"
            placeholder="com.example.app"
            aria-label={translate("Excluded Clipboard App ID")}
            value={bundleId}
            disabled={busy}
            onChange={(event) => setBundleId(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                void addExclusion(bundleId, true);
              }
            }}
          />
          <button
            type="button"
            className="button"
            disabled={busy || bundleId.trim() === ""}
            onClick={() => void addExclusion(bundleId, true)}
          >
            {translate("Add")}
          </button>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Data & Storage · Clipboard Backup")}>
        <SettingRow
          name="clipboard-backup"
          title={translate("Include Clipboard in Backups")}
          detail={translate(
            "Off by default. When on, full database backups include clipboard text and images, which may be sensitive.",
          )}
        >
          <label className="setting-check">
            <input
              type="checkbox"
              checked={settings.backupInclude}
              disabled={busy}
              onChange={(event) => void update({ backupInclude: event.target.checked })}
            />
            {translate("Full Backup Includes Clipboard")}
          </label>
        </SettingRow>
      </SettingGroup>
      <p className="setting-note">
        {translate(
          "Tesmo cannot reliably detect every password, verification code, or key. It respects the Concealed and Transient markers supplied by the clipboard but never claims to identify all sensitive content. Clipboard data is excluded from diagnostics, crash reports, and default stat exports.",
        )}
      </p>
      {error && (
        <p className="setting-note error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
