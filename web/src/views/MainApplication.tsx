import { DEFAULT_APPEARANCE, shellClassName, useThemeApplier } from "../lib/theme";
import type { Section } from "../lib/types";
import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { useMainWindowLanguage } from "../i18n/useMainWindowLanguage";
import { translate } from "../i18n/translate";

export interface MainApplicationProps {
  mode: "main" | "panel";
  section: Section;
}

/** The main window and the tray panel share one application; the mode is fixed for the life of the page. */
export function MainApplication({ mode, section }: MainApplicationProps) {
  return mode === "main" ? <MainWindowShell section={section} /> : <PanelShell />;
}

function MainWindowShell({ section }: { section: Section }) {
  useMainWindowLanguage();
  useThemeApplier(DEFAULT_APPEARANCE.themeMode, DEFAULT_APPEARANCE.accentColor, DEFAULT_APPEARANCE.windowOpacity);
  return (
    <div className={shellClassName(DEFAULT_APPEARANCE.navLayout)} data-view="main" data-section={section}>
      <main className="content-column">
        <p className="empty-state">{translate("Loading local database…")}</p>
      </main>
    </div>
  );
}

function PanelShell() {
  useInterfaceLanguage();
  useThemeApplier(DEFAULT_APPEARANCE.themeMode, DEFAULT_APPEARANCE.accentColor, DEFAULT_APPEARANCE.windowOpacity);
  return (
    <div className="panel-frame" data-view="panel">
      <div className="panel-shell">
        <p className="empty-state">{translate("Loading local database…")}</p>
      </div>
    </div>
  );
}
