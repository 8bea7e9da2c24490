import { useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import type { LanguageSetting, ProductReadinessDto } from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { resolveLanguage, systemLanguage } from "../../i18n/language";
import { translateIn } from "../../i18n/translate";
import "./About.css";

export const LAST_GUIDE_STEP = 3;

/** The stored step as the guide opens on it: 0 to 3, anything else the nearest end (0 when not a number). */
export function clampGuideStep(step: unknown): number {
  if (typeof step !== "number" || Number.isNaN(step)) return 0;
  return Math.min(LAST_GUIDE_STEP, Math.max(0, Math.trunc(step)));
}

const DEFAULT_WELLNESS = { eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true };

export interface OnboardingGuideProps {
  initialStep: number;
  initialLanguage: LanguageSetting | string;
  screenEnabled: boolean;
  clipboardEnabled: boolean;
  wellnessEnabled: boolean;
  launchAtLogin: boolean;
  /** Gets the readiness that finishing returned; the guide is hidden by its owner. */
  onFinished: (readiness: ProductReadinessDto) => void;
}

type Choice = "screen" | "clipboard" | "wellness" | "launch";

function GuideSwitch({
  on,
  title,
  detail,
  busy,
  onToggle,
}: {
  on: boolean;
  title: string;
  detail: string;
  busy: boolean;
  onToggle: () => void;
}) {
  return (
    <div className="onboarding-switch-row">
      <div>
        <strong>{title}</strong>
        <p>{detail}</p>
      </div>
      <button
        type="button"
        role="switch"
        className="switch"
        aria-checked={on}
        aria-label={title}
        disabled={busy}
        onClick={onToggle}
      />
    </div>
  );
}

/**
 * The four-step welcome guide. It speaks its own language (the choice on its last step, else the system's), opens
 * at the stored step and cannot be dismissed: only Skip and Get Started end it, both by completing onboarding.
 */
export function OnboardingGuide(props: OnboardingGuideProps) {
  const [step, setStep] = useState(() => clampGuideStep(props.initialStep));
  const [language, setLanguage] = useState<LanguageSetting | string>(props.initialLanguage);
  const [choices, setChoices] = useState<Record<Choice, boolean>>({
    screen: props.screenEnabled,
    clipboard: props.clipboardEnabled,
    wellness: props.wellnessEnabled,
    launch: props.launchAtLogin,
  });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  // Set once the guide's own clipboard switch has been used: its reply is newer than the read below.
  const clipboardSwitched = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // The clipboard setting handed in may be older than this guide (it can be switched in Settings or from the
  // clipboard tools meanwhile), so the guide reads the stored value as it opens. A failed read keeps the one given.
  useEffect(() => {
    api.getClipboardSettings().then(
      (reply) => {
        if (!alive.current || clipboardSwitched.current || typeof reply?.enabled !== "boolean") return;
        setChoices((current) => ({ ...current, clipboard: reply.enabled }));
      },
      () => undefined,
    );
  }, []);

  const lang = resolveLanguage(language, systemLanguage());
  const couldNotSave = (setting: LanguageSetting | string = language) =>
    translateIn(resolveLanguage(setting, systemLanguage()), "Could not save this choice. Try again.");

  const goTo = (next: number) => {
    setStep(next);
    setError(null);
    api.setOnboardingStep(next).catch(() => alive.current && setError(couldNotSave()));
  };

  const toggle = (choice: Choice) => {
    const sent = !choices[choice];
    if (choice === "clipboard") clipboardSwitched.current = true;
    setBusy(true);
    setError(null);
    const work: Promise<boolean> =
      choice === "screen"
        ? api.setScreenTracking(sent).then(() => sent)
        : choice === "clipboard"
          ? api.setClipboardEnabled(sent).then((reply) => Boolean(reply?.enabled))
          : choice === "wellness"
            ? api.setWellnessReminders({ enabled: sent, ...DEFAULT_WELLNESS }).then(() => sent)
            : api.setLaunchAtLogin(sent).then((reply) => Boolean(reply?.launchAtLogin));
    work.then(
      (value) => {
        if (!alive.current) return;
        setChoices((current) => ({ ...current, [choice]: value }));
        setBusy(false);
      },
      (failure) => {
        if (!alive.current) return;
        setError(describeError(failure));
        setBusy(false);
      },
    );
  };

  const chooseLanguage = (value: LanguageSetting) => {
    setLanguage(value);
    setError(null);
    api.setAppLanguage(value).catch(() => alive.current && setError(couldNotSave(value)));
  };

  const finish = () => {
    setBusy(true);
    api.completeOnboarding().then(
      (readiness) => {
        if (!alive.current) return;
        setBusy(false);
        props.onFinished(readiness);
      },
      (failure) => {
        if (!alive.current) return;
        setError(describeError(failure));
        setBusy(false);
      },
    );
  };

  let content;
  if (step === 0) {
    content = (
      <>
        <p>
          {translateIn(
            lang,
            "Tesmo is a quiet, local-first productivity space. Tasks, focus, screen activity, and rest come together in one living island.",
          )}
        </p>
        <ul className="onboarding-points">
          <li>{translateIn(lang, "Three core workspaces")}</li>
          <li>{translateIn(lang, "Screen activity and focus are tracked separately")}</li>
          <li>{translateIn(lang, "All data stays on this computer")}</li>
        </ul>
      </>
    );
  } else if (step === 1) {
    content = (
      <>
        <p>
          {translateIn(
            lang,
            "These features are off by default. When enabled they stay local and can be paused in Settings.",
          )}
        </p>
        <GuideSwitch
          on={choices.screen}
          busy={busy}
          title={translateIn(lang, "Screen Activity")}
          detail={translateIn(
            lang,
            "Tracks the frontmost app and active time. Never window titles, URLs, or screen content.",
          )}
          onToggle={() => toggle("screen")}
        />
        <GuideSwitch
          on={choices.clipboard}
          busy={busy}
          title={translateIn(lang, "Clipboard History")}
          detail={translateIn(
            lang,
            "Stores text, links, and images. Respects system sensitive markers and is excluded from backups by default.",
          )}
          onToggle={() => toggle("clipboard")}
        />
        <GuideSwitch
          on={choices.wellness}
          busy={busy}
          title={translateIn(lang, "Wellbeing Reminders")}
          detail={translateIn(lang, "Eye, hydration, and rest nudges. Snooze or dismiss without interrupting focus.")}
          onToggle={() => toggle("wellness")}
        />
        <p className="onboarding-note">{translateIn(lang, "Off by default. Nothing is required.")}</p>
      </>
    );
  } else if (step === 2) {
    content = (
      <>
        <p>
          {translateIn(
            lang,
            "Living Island holds six activities: focus, timer, eye rest, hydration, rest, and tasks. Clipboard is a transient tool, not a seventh dock item.",
          )}
        </p>
        <ul className="onboarding-points">
          <li>{translateIn(lang, "Super+Shift+V Clipboard")}</li>
          <li>{translateIn(lang, "Super+Shift+F Quick Search")}</li>
          <li>{translateIn(lang, "Super+Shift+T Quick Capture")}</li>
          <li>{translateIn(lang, "Esc Back to Activity")}</li>
        </ul>
      </>
    );
  } else {
    content = (
      <>
        <p>
          {translateIn(lang, "You can revisit this guide, change language, or set launch at login in Settings later.")}
        </p>
        <GuideSwitch
          on={choices.launch}
          busy={busy}
          title={translateIn(lang, "Launch Tesmo at Login")}
          detail={translateIn(
            lang,
            "Writes an autostart entry for this user. Takes effect at the next login and can be disabled anytime.",
          )}
          onToggle={() => toggle("launch")}
        />
        <label className="onboarding-language">
          <span>{translateIn(lang, "Language")}</span>
          <select value={language} onChange={(event) => chooseLanguage(event.target.value as LanguageSetting)}>
            <option value="system">{translateIn(lang, "System")}</option>
            <option value="zh">{translateIn(lang, "Simplified Chinese")}</option>
            <option value="en">English</option>
          </select>
        </label>
      </>
    );
  }

  const titles = ["Make Focus Visible", "Your Data, Your Choice", "One island is enough", "You're Ready"];
  return (
    <div className="onboarding-backdrop">
      <section
        className="onboarding-card"
        role="dialog"
        aria-modal="true"
        aria-label={translateIn(lang, "Make Focus Visible")}
        data-step={step}
        lang={lang === "zh" ? "zh-CN" : "en"}
      >
        <header className="onboarding-header">
          <span className="onboarding-mark" aria-hidden="true" />
          <strong>Tesmo</strong>
          <button type="button" className="button ghost" disabled={busy} onClick={finish}>
            {translateIn(lang, "Skip")}
          </button>
        </header>
        <div className="onboarding-progress">
          <span className="onboarding-marks" aria-hidden="true">
            {titles.map((title, index) => (
              <span key={title} className={index <= step ? "onboarding-step-mark active" : "onboarding-step-mark"} />
            ))}
          </span>
          <span className="onboarding-kicker">{`0${step + 1} / 04`}</span>
        </div>
        <h2>{translateIn(lang, titles[step]!)}</h2>
        <div className="onboarding-content">{content}</div>
        {error !== null && (
          <p className="onboarding-error" role="alert">
            {error}
          </p>
        )}
        <footer className="onboarding-footer">
          <button type="button" className="button" disabled={busy || step === 0} onClick={() => goTo(step - 1)}>
            {translateIn(lang, "Back")}
          </button>
          <button
            type="button"
            className="button primary"
            disabled={busy}
            onClick={() => (step === LAST_GUIDE_STEP ? finish() : goTo(step + 1))}
          >
            {step === LAST_GUIDE_STEP ? translateIn(lang, "Get Started") : translateIn(lang, "Continue")}
          </button>
        </footer>
      </section>
    </div>
  );
}
