import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { applyLanguage } from "./i18n/language";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "./test/fakeBridge";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(navigator, "language", "get").mockReturnValue("zh-CN");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  document.documentElement.className = "";
});

describe("App", () => {
  it.each([
    ["?view=rest-space", "rest-space"],
    ["?view=island", "island"],
    ["?view=clipboard", "clipboard"],
    ["?view=main&section=settings:storage", "main"],
    ["?view=panel", "panel"],
    ["", "panel"],
  ])("%j mounts the %s view", (search, view) => {
    const { container } = render(<App search={search} />);
    expect(container.querySelector(`[data-view="${view}"]`)).not.toBeNull();
  });

  it("opens the main window at its section", () => {
    const { container } = render(<App search="?view=main&section=settings:storage" />);
    expect(container.querySelector("[data-section]")?.getAttribute("data-section")).toBe("settings:storage");
  });

  it("applies the default appearance in the main application", () => {
    render(<App search="?view=main" />);
    const root = document.documentElement;
    expect(root.classList.contains("light")).toBe(true);
    expect(root.dataset.accent).toBe("ink");
    expect(root.dataset.opacity).toBe("soft");
  });

  it("follows the stored language and its changes in the tool views, and unsubscribes on unmount", async () => {
    bridge.respond("get_product_readiness", {
      language: "en",
      onboardingCompleted: true,
      onboardingStep: 0,
      launchAtLogin: false,
    });
    const view = render(<App search="?view=clipboard" />);
    await act(flush);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Clipboard");
    expect(document.documentElement.getAttribute("lang")).toBe("en");
    expect(document.documentElement.dataset.lang).toBe("en");
    expect(bridge.listenerCount("tesmo://language-changed")).toBe(1);

    act(() => void bridge.emit("tesmo://language-changed", "zh"));
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("剪贴板");

    view.unmount();
    await act(flush);
    expect(bridge.listenerCount()).toBe(0);
    expect(bridge.commands()).toContain("plugin:event|unlisten");
  });

  it.each(["?view=panel", "?view=island", "?view=rest-space"])("%s follows language-changed events", async (search) => {
    bridge.reject("get_product_readiness", "not allowed");
    render(<App search={search} />);
    await act(flush);
    expect(document.documentElement.dataset.lang).toBe("zh");
    act(() => void bridge.emit("tesmo://language-changed", "en"));
    expect(document.documentElement.dataset.lang).toBe("en");
  });

  it("the main window reads the setting once and does not follow language-changed events", async () => {
    bridge.respond("get_product_readiness", { language: "en" });
    render(<App search="?view=main" />);
    await act(flush);
    expect(document.documentElement.dataset.lang).toBe("en");
    expect(bridge.listenerCount("tesmo://language-changed")).toBe(0);
    expect(document.querySelector(".main-shell")?.classList.contains("sidebar-collapsed")).toBe(true);
  });

  it("keeps following the system language when readiness is refused (Rest Space)", async () => {
    bridge.reject("get_product_readiness", "not allowed");
    vi.spyOn(navigator, "language", "get").mockReturnValue("en-GB");
    render(<App search="?view=rest-space" />);
    await act(flush);
    expect(document.documentElement.getAttribute("lang")).toBe("en");
    expect(screen.getByRole("heading").textContent).toBe("Rest Space");
  });

  it("re-reads the browser language on its change event", async () => {
    bridge.reject("get_product_readiness", "not allowed");
    const language = vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
    render(<App search="?view=island" />);
    await act(flush);
    expect(document.documentElement.dataset.lang).toBe("en");
    language.mockReturnValue("zh-TW");
    act(() => void window.dispatchEvent(new Event("languagechange")));
    expect(document.documentElement.dataset.lang).toBe("zh");
  });
});
