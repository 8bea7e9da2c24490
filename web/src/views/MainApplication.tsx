import { useEffect, useState } from "react";
import { api } from "../lib/api";
import { DEFAULT_APPEARANCE, useThemeApplier } from "../lib/theme";
import type { LanguageSetting, Section } from "../lib/types";
import { applyLanguage, resolveLanguage, systemLanguage } from "../i18n/language";
import { translate } from "../i18n/translate";

export interface MainApplicationProps {
  mode: "main" | "panel";
  section: Section;
}

/**
 * The main window and the tray panel. This shell resolves the language and applies the appearance; the
 * workspace itself (snapshot, pages, navigation) mounts here.
 */
export function MainApplication({ mode, section }: MainApplicationProps) {
  const [setting, setSetting] = useState<LanguageSetting | string>("system");
  const [systemTag, setSystemTag] = useState<string>(() => systemLanguage());

  useEffect(() => {
    let alive = true;
    api.getProductReadiness().then(
      (readiness) => {
        if (alive && readiness && typeof readiness.language === "string") setSetting(readiness.language);
      },
      () => undefined,
    );
    const onBrowserLanguage = () => setSystemTag(systemLanguage());
    window.addEventListener("languagechange", onBrowserLanguage);
    return () => {
      alive = false;
      window.removeEventListener("languagechange", onBrowserLanguage);
    };
  }, []);

  useThemeApplier(DEFAULT_APPEARANCE.themeMode, DEFAULT_APPEARANCE.accentColor, DEFAULT_APPEARANCE.windowOpacity);
  applyLanguage(resolveLanguage(setting, systemTag));

  if (mode === "panel") {
    return (
      <div className="panel-frame" data-view="panel">
        <div className="panel-shell">
          <p className="empty-state">{translate("Loading local database…")}</p>
        </div>
      </div>
    );
  }
  return (
    <div className="app-shell sidebar-collapsed" data-view="main" data-section={section}>
      <main className="content-column">
        <p className="empty-state">{translate("Loading local database…")}</p>
      </main>
    </div>
  );
}
