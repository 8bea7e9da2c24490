import type { LanguageSetting } from "../lib/types";

export type InterfaceLanguage = "zh" | "en";

// The one module-wide state of a page: the interface language. It is "zh" until a view resolves it, so nothing
// may translate at load time.
let current: InterfaceLanguage = "zh";

/** The browser's language tag: its preferred language, else the first of its list, else "zh". */
export function systemLanguage(): string {
  if (typeof navigator === "undefined" || navigator === null) return "zh";
  const preferred = navigator.language;
  if (typeof preferred === "string" && preferred !== "") return preferred;
  const list = navigator.languages;
  if (Array.isArray(list) && typeof list[0] === "string" && list[0] !== "") return list[0];
  return "zh";
}

export function resolveLanguage(
  setting: LanguageSetting | string | null | undefined,
  systemTag: string = systemLanguage(),
): InterfaceLanguage {
  if (setting === "zh" || setting === "en") return setting;
  return String(systemTag).toLowerCase().startsWith("zh") ? "zh" : "en";
}

export function localeTag(language: InterfaceLanguage = current): "zh-CN" | "en-US" {
  return language === "zh" ? "zh-CN" : "en-US";
}

export function currentLanguage(): InterfaceLanguage {
  return current;
}

/** Makes `language` the page's language and writes the document marks (lang attribute and data-lang). */
export function applyLanguage(language: InterfaceLanguage): void {
  current = language;
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  const lang = language === "zh" ? "zh-CN" : "en";
  if (root.getAttribute("lang") !== lang) root.setAttribute("lang", lang);
  if (root.dataset.lang !== language) root.dataset.lang = language;
}
