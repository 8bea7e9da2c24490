import { useEffect, useState } from "react";
import { api } from "../lib/api";
import { SubscriptionSet } from "../lib/subscriptions";
import type { LanguageSetting } from "../lib/types";
import { applyLanguage, resolveLanguage, systemLanguage, type InterfaceLanguage } from "./language";

/**
 * Follows the language setting in views other than the main window: reads it once on mount, then takes each
 * "tesmo://language-changed" payload, and re-reads the browser language when it changes. Resolves and applies the
 * language at every render, before the view computes its texts.
 */
export function useInterfaceLanguage(): InterfaceLanguage {
  const [setting, setSetting] = useState<LanguageSetting | string>("system");
  const [systemTag, setSystemTag] = useState<string>(() => systemLanguage());

  useEffect(() => {
    const subscriptions = new SubscriptionSet();
    api.getProductReadiness().then(
      subscriptions.guard((readiness) => {
        if (readiness && typeof readiness.language === "string") setSetting(readiness.language);
      }),
      () => undefined,
    );
    subscriptions.add(api.onLanguageChanged(subscriptions.guard((language) => setSetting(String(language)))));
    const onBrowserLanguage = () => setSystemTag(systemLanguage());
    window.addEventListener("languagechange", onBrowserLanguage);
    return () => {
      subscriptions.dispose();
      window.removeEventListener("languagechange", onBrowserLanguage);
    };
  }, []);

  const language = resolveLanguage(setting, systemTag);
  applyLanguage(language);
  return language;
}
