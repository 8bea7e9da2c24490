import { dictionary } from "./dictionary";
import { currentLanguage, type InterfaceLanguage } from "./language";

export type Params = Record<string, unknown>;

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

function fill(text: string, params: Params | undefined): string {
  if (params === undefined) return text;
  return text.replace(placeholder, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

/** The text of `key` in `language`: the Chinese rendering for "zh" (the key when there is none), else the key. */
export function translateIn(language: InterfaceLanguage, key: string, params?: Params): string {
  const text = language === "zh" && Object.prototype.hasOwnProperty.call(dictionary, key) ? dictionary[key]! : key;
  return fill(text, params);
}

export function translate(key: string, params?: Params): string {
  return translateIn(currentLanguage(), key, params);
}

/** `one` when the count is exactly 1, else `other`; the count goes first so a `count` in params overrides it. */
export function translatePlural(one: string, other: string, count: number, params?: Params): string {
  return translate(count === 1 ? one : other, { count, ...params });
}
