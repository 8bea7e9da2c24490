import { useEffect, useState } from "react";
import { api } from "../lib/api";
import type { LanguageSetting } from "../lib/types";
import { applyLanguage, resolveLanguage, systemLanguage, type InterfaceLanguage } from "./language";

/**
 * The main window's language: the setting starts as "system", is read once from "get_product_readiness", and is
 * replaced by the `language` of every readiness reply that the window's own settings return (through the returned
 * setter). The browser's language is re-read on its change event. Resolved and applied at every render.
 */
export function useMainWindowLanguage(): [InterfaceLanguage, (setting: LanguageSetting | string) => void] {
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

  const language = resolveLanguage(setting, systemTag);
  applyLanguage(language);
  return [language, setSetting];
}
