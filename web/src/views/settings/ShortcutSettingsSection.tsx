import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import { useLatest } from "../../lib/useLatest";
import type { ShortcutAction, ShortcutBindingDto } from "../../lib/types";
import { describeShortcutError } from "../../i18n/errors";
import { translate } from "../../i18n/translate";
import {
  acceleratorFromKeyEvent,
  checkAccelerator,
  formatAccelerator,
  heldModifiers,
  isModifierPress,
  shortcutStatusText,
} from "./accelerator";
import { SettingGroup, SettingRow } from "./controls";

export const SHORTCUT_ACTIONS: ReadonlyArray<{ action: ShortcutAction; title: string; detail: string }> = [
  { action: "clipboard", title: "Clipboard", detail: "Open the Living Island clipboard from any app" },
  {
    action: "quick_search",
    title: "Quick Search",
    detail: "Search tasks, focus sessions, screen activity, and apps",
  },
  { action: "quick_capture", title: "Quick Capture", detail: "Open the main window with the task field focused" },
];

type Load = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; bindings: ShortcutBindingDto[] };

/**
 * The three global tool shortcuts: each can be recorded from the keyboard, cleared or restored to its default.
 * Nothing is kept between openings: the bindings are read again each time and a half-done recording is dropped.
 */
export function ShortcutSettingsSection({ platform }: { platform: string }) {
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [recording, setRecording] = useState<ShortcutAction | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const alive = useRef(true);
  const savingRef = useRef(false);

  const read = useCallback(() => {
    api.getShortcutSettings().then(
      (reply) => alive.current && setLoad({ kind: "ready", bindings: reply?.bindings ?? [] }),
      () => alive.current && setLoad({ kind: "failed" }),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    read();
    return () => {
      alive.current = false;
    };
  }, [read]);

  const stopRecording = useCallback(() => {
    setRecording(null);
    setPreview(null);
    setMessage(null);
  }, []);

  const save = useCallback(async (action: ShortcutAction, accelerator: string) => {
    savingRef.current = true;
    setSaving(true);
    setMessage(null);
    try {
      const reply = await api.setShortcut(action, accelerator);
      if (!alive.current) return;
      setLoad({ kind: "ready", bindings: reply?.bindings ?? [] });
      setRecording(null);
      setPreview(null);
    } catch (failure) {
      if (alive.current) setMessage(describeShortcutError(failure));
    } finally {
      savingRef.current = false;
      if (alive.current) setSaving(false);
    }
  }, []);

  const latest = useLatest({ recording, save, stopRecording });

  // While recording, every key press of the window is the recorder's: it is caught before any other handler
  // (the sheet's Escape among them) and does nothing else.
  useEffect(() => {
    if (recording === null) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const { recording: action, save: saveNow, stopRecording: stop } = latest.current;
      if (action === null) return;
      if (event.key === "Escape" && !event.metaKey && !event.ctrlKey && !event.altKey) {
        stop();
        return;
      }
      if (savingRef.current) return;
      if (isModifierPress(event)) {
        setPreview(heldModifiers(event).join("+"));
        setMessage(null);
        return;
      }
      const accelerator = acceleratorFromKeyEvent(event);
      if (accelerator === null) {
        setMessage(translate("This key cannot be used as a global shortcut. Try another combination."));
        return;
      }
      const check = checkAccelerator(accelerator);
      if (check === "requires_modifier") {
        setMessage(translate("Global shortcuts need at least one of Ctrl, Alt, or Super (function keys excepted)."));
      } else if (check === "invalid") {
        setMessage(translate("This shortcut is not recognized. Record it again."));
      } else {
        void saveNow(action, accelerator);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [recording, latest]);

  const toggleRecording = (action: ShortcutAction) => {
    if (recording === action) {
      stopRecording();
      return;
    }
    setRecording(action);
    setPreview(null);
    setMessage(null);
  };

  return (
    <div className="shortcut-settings">
      <SettingGroup title={translate("Global Tool Shortcuts")}>
        {load.kind === "failed" && (
          <SettingRow
            name="shortcuts-unavailable"
            title={translate("Shortcut Settings Unavailable")}
            detail={translate("Could not read local settings. Reopen Settings or try again.")}
          >
            <button type="button" className="button" onClick={read}>
              {translate("Retry")}
            </button>
          </SettingRow>
        )}
        {load.kind === "loading" && (
          <SettingRow title={translate("Loading shortcuts…")} detail={translate("Checking registration")} />
        )}
        {load.kind === "ready" &&
          SHORTCUT_ACTIONS.map(({ action, title, detail }) => {
            const binding = load.bindings.find((item) => item.action === action);
            if (!binding) return null;
            const shownTitle = translate(title);
            const accelerator = binding.accelerator ?? "";
            const keys = formatAccelerator(accelerator, platform) || translate("Not Set");
            const isRecording = recording === action;
            const keycap = isRecording
              ? preview
                ? formatAccelerator(preview, platform)
                : translate("Press a shortcut…")
              : keys;
            return (
              <SettingRow
                key={action}
                name={`shortcut-${action}`}
                title={
                  <>
                    {shownTitle}
                    {accelerator !== "" && accelerator === binding.defaultAccelerator && (
                      <span className="setting-tag">{translate("Default")}</span>
                    )}
                  </>
                }
                detail={
                  <>
                    <span className="shortcut-status">
                      {shortcutStatusText(binding.registered, accelerator, binding.error)}
                    </span>
                    {binding.error && !isRecording && (
                      <span className="shortcut-status shortcut-stored-error">
                        {describeShortcutError(binding.error)}
                      </span>
                    )}
                  </>
                }
                below={
                  isRecording && (
                    <div className="shortcut-recorder">
                      <span className="recorder-dot" aria-hidden="true" />
                      <span className="shortcut-recorder-detail">{translate(detail)}</span>
                      <span className="shortcut-recorder-hint">
                        {translate("Press a new shortcut · Esc to cancel")}
                      </span>
                      <button type="button" className="button ghost" onClick={stopRecording}>
                        {translate("Cancel")}
                      </button>
                      {message && (
                        <p className="shortcut-message" role="alert">
                          {message}
                        </p>
                      )}
                    </div>
                  )
                }
              >
                <button
                  type="button"
                  className="shortcut-keycap"
                  data-recording={isRecording}
                  aria-label={translate("Change the {title} shortcut, currently {keys}", { title: shownTitle, keys })}
                  disabled={saving}
                  onClick={() => toggleRecording(action)}
                >
                  {keycap}
                </button>
                <button
                  type="button"
                  className="button ghost"
                  aria-label={translate("Clear the {title} shortcut", { title: shownTitle })}
                  disabled={saving || accelerator === ""}
                  onClick={() => void save(action, "")}
                >
                  {translate("Clear")}
                </button>
                <button
                  type="button"
                  className="button ghost"
                  aria-label={translate("Restore the default {title} shortcut", { title: shownTitle })}
                  disabled={saving || accelerator === binding.defaultAccelerator}
                  onClick={() => void save(action, binding.defaultAccelerator)}
                >
                  {translate("Restore Defaults")}
                </button>
              </SettingRow>
            );
          })}
      </SettingGroup>
      {message && recording === null && (
        <p className="shortcut-message" role="alert">
          {message}
        </p>
      )}
    </div>
  );
}
