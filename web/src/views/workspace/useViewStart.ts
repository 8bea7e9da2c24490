import { useEffect, useState, type RefObject } from "react";
import { useLatest } from "../../lib/useLatest";
import { api } from "../../lib/api";
import { SubscriptionSet } from "../../lib/subscriptions";
import type { LanguageSetting, ProductReadinessDto, ReleaseInfoDto } from "../../lib/types";
import { resolveLanguage, systemLanguage, type InterfaceLanguage } from "../../i18n/language";
import type { SettingsTab } from "./useShellState";

export interface ViewStart {
  readiness: ProductReadinessDto | null;
  /** A readiness record handed back by a setter (the settings sheet, the welcome guide) replaces the held one. */
  setReadiness: (readiness: ProductReadinessDto) => void;
  release: ReleaseInfoDto | null;
  /** The interface language: the main window follows its readiness, the panel the language events. */
  language: InterfaceLanguage;
  /** The main window's welcome guide: shown at start while onboarding is not complete, and on demand. */
  guideShown: boolean;
  setGuideShown: (shown: boolean) => void;
  /** Whether the clipboard history was on when the main window started: the guide's switch shows it until the
   * guide's own read of the stored setting arrives. */
  clipboardEnabled: boolean;
}

interface StartHandlers {
  openSettings: (tab: SettingsTab) => void;
  openSearch: () => void;
  showCapture: () => void;
  /** The panel's "tesmo://focus-new-todo": its tasks tab shows before the field takes focus. */
  showTodo: () => void;
}

/**
 * What each view does when it starts besides the snapshot: the main window's settings key, release info,
 * readiness (with the welcome guide's window request) and its quick-search and quick-capture events; the
 * panel's language and its new-todo event. The capture field takes focus shortly after a capture request.
 */
export function useViewStart(
  mode: "main" | "panel",
  captureRef: RefObject<HTMLInputElement | null>,
  handlers: StartHandlers,
): ViewStart {
  const [readiness, setReadiness] = useState<ProductReadinessDto | null>(null);
  const [release, setRelease] = useState<ReleaseInfoDto | null>(null);
  const [guideShown, setGuideShown] = useState(false);
  const [clipboardEnabled, setClipboardEnabled] = useState(false);
  const [panelLanguage, setPanelLanguage] = useState<LanguageSetting | string>("system");
  const [systemTag, setSystemTag] = useState(() => systemLanguage());
  const latest = useLatest(handlers);

  useEffect(() => {
    const set = new SubscriptionSet();
    const onBrowserLanguage = () => setSystemTag(systemLanguage());
    window.addEventListener("languagechange", onBrowserLanguage);
    const timers: number[] = [];
    const focusCaptureLater = (ms: number) => {
      timers.push(window.setTimeout(() => captureRef.current?.focus(), ms));
    };
    let onSettingsKey: ((event: KeyboardEvent) => void) | null = null;
    if (mode === "main") {
      onSettingsKey = (event) => {
        if (event.key === "," && (event.metaKey || event.ctrlKey)) {
          event.preventDefault();
          latest.current.openSettings("general");
        }
      };
      window.addEventListener("keydown", onSettingsKey);
      api.getReleaseInfo().then(set.guard(setRelease), () => undefined);
      api.getProductReadiness().then(
        set.guard((reply) => {
          setReadiness(reply);
          if (reply && reply.onboardingCompleted === false) {
            setGuideShown(true);
            api.openMainWindow("tasks").catch(() => undefined);
          }
        }),
        () => undefined,
      );
      api.getClipboardSettings().then(
        set.guard((reply) => setClipboardEnabled(reply?.enabled === true)),
        () => undefined,
      );
      set.add(api.onOpenQuickSearch(set.guard(() => latest.current.openSearch())));
      set.add(
        api.onFocusTaskCapture(
          set.guard(() => {
            latest.current.showCapture();
            focusCaptureLater(80);
          }),
        ),
      );
    } else {
      api.getProductReadiness().then(
        set.guard((reply) => {
          if (reply && typeof reply.language === "string") setPanelLanguage(reply.language);
        }),
        () => undefined,
      );
      set.add(api.onLanguageChanged(set.guard((value) => setPanelLanguage(String(value)))));
      set.add(
        api.onFocusNewTodo(
          set.guard(() => {
            latest.current.showTodo();
            focusCaptureLater(40);
          }),
        ),
      );
    }
    return () => {
      set.dispose();
      window.removeEventListener("languagechange", onBrowserLanguage);
      if (onSettingsKey) window.removeEventListener("keydown", onSettingsKey);
      for (const timer of timers) window.clearTimeout(timer);
    };
  }, [mode, captureRef, latest]);

  const language = resolveLanguage(mode === "main" ? (readiness?.language ?? "system") : panelLanguage, systemTag);
  return { readiness, release, language, setReadiness, guideShown, setGuideShown, clipboardEnabled };
}
