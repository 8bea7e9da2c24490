import { useEffect, useRef } from "react";
import type { ReleaseInfoDto } from "../../lib/types";
import { translate } from "../../i18n/translate";
import { capsuleChannelLabel } from "./releaseFacts";
import "./About.css";

const CHANGELOG = [
  "Tasks & Focus, Footprint Review, and Screen Activity",
  "Living Island with six activities and contextual alerts",
  "Eye Rest and Breathing full-screen spaces",
  "Local data, updated by building from source",
];

export interface VersionCapsuleProps {
  release: ReleaseInfoDto | null;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  /** Closes the popover and the settings sheet and shows the About page. */
  onShowAbout: () => void;
}

/**
 * The version and channel at the right of the top bar, with a popover of the build's facts. The popover closes
 * on a press outside the status cluster around it and on Escape.
 */
export function VersionCapsule({ release, open, onToggle, onClose, onShowAbout }: VersionCapsuleProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const channel = capsuleChannelLabel(release);

  useEffect(() => {
    if (!open) return;
    const cluster = () => anchor.current?.closest(".top-bar-status") ?? anchor.current;
    const onPress = (event: PointerEvent) => {
      const inside = cluster();
      if (inside && event.target instanceof Node && inside.contains(event.target)) return;
      onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [open, onClose]);

  const label = translate("Version & Update Status");
  return (
    <span ref={anchor} className="version-capsule-anchor">
      <button
        type="button"
        className="topbar-version-capsule status-pill"
        title={label}
        aria-label={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls="version-update-popover"
        onClick={onToggle}
      >
        {release ? (
          <>
            <span className="topbar-version-number">{release.appVersion}</span>
            <span aria-hidden="true">·</span>
            <span>{channel}</span>
          </>
        ) : (
          <span>{translate("Checking…")}</span>
        )}
        <span aria-hidden="true">⌄</span>
      </button>
      {open && (
        <div
          id="version-update-popover"
          className="version-popover"
          role="dialog"
          aria-label={translate("Version & update")}
        >
          <header>
            <h2>{translate("Version & update")}</h2>
            <span className="about-badge is-muted">{channel}</span>
          </header>
          <dl className="about-facts">
            <div className="about-fact">
              <dt>{translate("Product Version")}</dt>
              <dd>{release ? `v${release.appVersion}` : "—"}</dd>
            </div>
            <div className="about-fact">
              <dt>{translate("Build Commit")}</dt>
              <dd>
                <code>{release?.buildCommit || "—"}</code>
              </dd>
            </div>
            <div className="about-fact">
              <dt>{translate("Update Method")}</dt>
              <dd>{translate("Manual update only: build from source")}</dd>
            </div>
            <div className="about-fact">
              <dt>{translate("Online Update Feed")}</dt>
              <dd>{translate("Not Configured")}</dd>
            </div>
          </dl>
          <p className="about-meta">{translate("No online update check is performed in this preview.")}</p>
          <details className="version-changelog">
            <summary>{translate("Changelog")}</summary>
            <p className="about-meta">
              {translate("Current build")}
              {" · v"}
              {release?.appVersion ?? "—"}
            </p>
            <ul>
              {CHANGELOG.map((item) => (
                <li key={item}>{translate(item)}</li>
              ))}
            </ul>
          </details>
          <footer className="about-actions">
            <button type="button" className="button primary" onClick={onShowAbout}>
              {translate("About Tesmo")}
            </button>
            <button type="button" className="button ghost" onClick={onClose}>
              {translate("Close")}
            </button>
          </footer>
        </div>
      )}
    </span>
  );
}
