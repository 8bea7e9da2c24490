import { useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import { SubscriptionSet } from "../../lib/subscriptions";
import type { DevicePrivacyDto } from "../../lib/types";
import { translate } from "../../i18n/translate";
import { Switch } from "./controls";

export const RETRY_MS = 5000;

const OCCUPANCY: Readonly<Record<string, string>> = {
  inUse: "In Use",
  unused: "Not in Use",
  unknown: "Unknown",
};
const AUTHORIZATION: Readonly<Record<string, string>> = {
  authorized: "Authorized",
  denied: "Not Authorized",
  restricted: "Restricted",
  notDetermined: "Not Requested",
  unknown: "Unknown",
};

function labelOf(table: Readonly<Record<string, string>>, value: unknown): string {
  return translate(typeof value === "string" && table[value] !== undefined ? table[value] : "Unknown");
}

function visible(): boolean {
  return document.visibilityState !== "hidden";
}

/**
 * Camera and microphone use and authorisation, kept fresh while the window is visible, and the switch of the
 * native device-use monitor. One read runs at a time: a request during a read marks that read stale, so its
 * reply is dropped and one more read follows it. No read runs while a save does, and a hidden window reads
 * nothing; showing or focusing it reads at once.
 */
export function DevicePrivacyPanel() {
  const [status, setStatus] = useState<DevicePrivacyDto | null>(null);
  const [fresh, setFresh] = useState(false);
  const [saving, setSaving] = useState(false);
  const [readFailed, setReadFailed] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);

  const alive = useRef(false);
  const reading = useRef(false);
  const stale = useRef(false);
  const savingRef = useRef(false);
  const statusRef = useRef<DevicePrivacyDto | null>(null);
  const readRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    alive.current = true;
    let retry: number | null = null;
    const cancelRetry = () => {
      if (retry !== null) window.clearTimeout(retry);
      retry = null;
    };
    const read = () => {
      if (!alive.current || savingRef.current || !visible()) return;
      if (reading.current) {
        stale.current = true;
        return;
      }
      reading.current = true;
      cancelRetry();
      const settle = (apply: () => void) => {
        reading.current = false;
        if (!alive.current) return;
        if (stale.current) {
          stale.current = false;
          read();
          return;
        }
        apply();
      };
      api.getDevicePrivacy().then(
        (reply) =>
          settle(() => {
            statusRef.current = reply;
            setStatus(reply);
            setFresh(true);
            setReadFailed(false);
          }),
        () =>
          settle(() => {
            if (!visible()) return;
            setFresh(false);
            setReadFailed(true);
            if (retry === null) {
              retry = window.setTimeout(() => {
                retry = null;
                read();
              }, RETRY_MS);
            }
          }),
      );
    };
    readRef.current = read;

    const set = new SubscriptionSet();
    const subscription = api.onDevicePrivacyChanged(set.guard(() => read()));
    set.add(subscription);
    subscription.then(
      () => read(),
      () => read(),
    );
    const onShowOrFocus = () => {
      setFresh(false);
      cancelRetry();
      if (visible()) read();
    };
    document.addEventListener("visibilitychange", onShowOrFocus);
    window.addEventListener("focus", onShowOrFocus);
    return () => {
      alive.current = false;
      readRef.current = () => undefined;
      set.dispose();
      cancelRetry();
      document.removeEventListener("visibilitychange", onShowOrFocus);
      window.removeEventListener("focus", onShowOrFocus);
    };
  }, []);

  const toggle = async () => {
    const current = statusRef.current;
    if (!current || savingRef.current) return;
    const enabled = !current.monitoringEnabled;
    savingRef.current = true;
    // A read in flight now would describe the state before the save: its reply is dropped.
    if (reading.current) stale.current = true;
    setSaving(true);
    setFresh(false);
    setSaveFailed(false);
    try {
      await api.setDeviceMonitoring(enabled);
      if (!alive.current) return;
      const next: DevicePrivacyDto = {
        ...current,
        monitoringEnabled: enabled,
        cameraOccupancy: "unknown",
        microphoneOccupancy: "unknown",
      };
      statusRef.current = next;
      setStatus(next);
    } catch {
      if (alive.current) setSaveFailed(true);
    } finally {
      savingRef.current = false;
      if (alive.current) {
        setSaving(false);
        readRef.current();
      }
    }
  };

  const monitoring = status?.monitoringEnabled === true;
  let label: string;
  if (!status) label = translate(readFailed ? "Unknown" : "Checking");
  else if (status.supported === false) label = translate("Not supported on this platform");
  else label = translate(monitoring ? "Enabled" : "Not Monitored");

  const occupancy = (value: unknown): string => {
    if (!status) return translate(readFailed ? "Unknown" : "Checking");
    if (!monitoring) return translate("Not Monitored");
    if (saving || (!fresh && !readFailed)) return translate("Checking");
    return labelOf(OCCUPANCY, value);
  };

  return (
    <div className="device-privacy" data-fresh={fresh}>
      <div className="setting-row">
        <div className="setting-row-main">
          <div className="setting-row-text">
            <div className="setting-row-title">{translate("Live Device Use Monitoring")}</div>
            <div className="setting-row-detail">
              {translate(
                "{label} · Reads device use in the background to pause auto-rest. No audio or video capture.",
                { label },
              )}
            </div>
          </div>
          <div className="setting-row-controls">
            <Switch
              checked={monitoring}
              label={translate("Live Device Use Monitoring")}
              disabled={!status || status.supported === false || saving}
              onToggle={() => void toggle()}
            />
          </div>
        </div>
      </div>
      <div className="setting-row" data-row="camera">
        <div className="setting-row-main">
          <div className="setting-row-text">
            <div className="setting-row-title">{translate("Camera")}</div>
            <div className="setting-row-detail">
              {translate("Cameras · {status}", { status: labelOf(AUTHORIZATION, status?.cameraAuthorization) })}
            </div>
          </div>
          <div className="setting-row-controls device-occupancy">{occupancy(status?.cameraOccupancy)}</div>
        </div>
      </div>
      <div className="setting-row" data-row="microphone">
        <div className="setting-row-main">
          <div className="setting-row-text">
            <div className="setting-row-title">{translate("Microphone")}</div>
            <div className="setting-row-detail">
              {translate("Microphones · {status}", {
                status: labelOf(AUTHORIZATION, status?.microphoneAuthorization),
              })}
            </div>
          </div>
          <div className="setting-row-controls device-occupancy">{occupancy(status?.microphoneOccupancy)}</div>
        </div>
      </div>
      {readFailed && <p className="setting-note">{translate("Could not read device status. Retrying.")}</p>}
      {saveFailed && (
        <p className="setting-note error" role="alert">
          {translate("Could not save monitoring settings. Try again.")}
        </p>
      )}
      <p className="setting-note">
        {translate(
          "Device use comes from the system's camera and audio input activity. Viewing it requires no camera or microphone permission.",
        )}
      </p>
    </div>
  );
}
