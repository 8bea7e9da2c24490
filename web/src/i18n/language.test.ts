import { afterEach, describe, expect, it, vi } from "vitest";
import { applyLanguage, currentLanguage, localeTag, resolveLanguage, systemLanguage } from "./language";
import { translate, translateIn, translatePlural } from "./translate";

afterEach(() => applyLanguage("zh"));

describe("language resolution", () => {
  it.each([
    ["system", "zh-TW", "zh"],
    ["system", "en-GB", "en"],
    ["system", "ZH-CN", "zh"],
    ["system", "fr-FR", "en"],
    ["zh", "en-US", "zh"],
    ["en", "zh-CN", "en"],
    ["bogus", "zh", "zh"],
    [null, "de", "en"],
  ])("setting %j on a %s system gives %s", (setting, tag, expected) => {
    expect(resolveLanguage(setting, tag)).toBe(expected);
  });

  it("reads the browser's preferred language, else its list, else zh", () => {
    const spy = vi.spyOn(navigator, "language", "get").mockReturnValue("en-GB");
    expect(systemLanguage()).toBe("en-GB");
    spy.mockReturnValue("");
    const list = vi.spyOn(navigator, "languages", "get").mockReturnValue(["de-DE"]);
    expect(systemLanguage()).toBe("de-DE");
    list.mockReturnValue([]);
    expect(systemLanguage()).toBe("zh");
    expect(resolveLanguage("system", systemLanguage())).toBe("zh");
  });

  it("applying a language writes both document marks and the locale tag", () => {
    applyLanguage("en");
    expect(currentLanguage()).toBe("en");
    expect(document.documentElement.getAttribute("lang")).toBe("en");
    expect(document.documentElement.dataset.lang).toBe("en");
    expect(localeTag()).toBe("en-US");
    applyLanguage("zh");
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
    expect(document.documentElement.dataset.lang).toBe("zh");
    expect(localeTag()).toBe("zh-CN");
  });
});

describe("translation", () => {
  it("renders Chinese for zh, the key for en, and the key when the dictionary lacks it", () => {
    expect(translateIn("zh", "Today")).toBe("今天");
    expect(translateIn("en", "Today")).toBe("Today");
    expect(translateIn("zh", "No such text {n}", { n: 1 })).toBe("No such text 1");
  });

  it("fills only placeholders that have a value", () => {
    applyLanguage("en");
    expect(translate("Saved “{title}”")).toBe("Saved “{title}”");
    expect(translate("Saved “{title}”", { title: "Plan" })).toBe("Saved “Plan”");
    expect(translate("{h} hr {m} min", { h: 2 })).toBe("2 hr {m} min");
    expect(translate("Action failed ({raw})", { raw: null })).toBe("Action failed (null)");
    expect(translate("{count} tasks", { count: "{title}", title: "x" })).toBe("{title} tasks");
  });

  it("picks the plural by an exact count of 1, and a count in params overrides", () => {
    applyLanguage("en");
    expect(translatePlural("1 task", "{count} tasks", 1)).toBe("1 task");
    expect(translatePlural("1 task", "{count} tasks", 0)).toBe("0 tasks");
    expect(translatePlural("1 task", "{count} tasks", 2)).toBe("2 tasks");
    expect(translatePlural("1 task", "{count} tasks", 2, { count: "many" })).toBe("many tasks");
    applyLanguage("zh");
    expect(translatePlural("1 day", "{count} days", 1)).toBe("1 天");
    expect(translatePlural("1 day", "{count} days", 30)).toBe("30 天");
  });
});
