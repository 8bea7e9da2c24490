/*
 * The desktop platform the page runs on.
 *
 * The shell status reports a fixed platform constant, which says nothing about the machine. The desktop shell
 * therefore marks the root element before any script of the page runs:
 *
 *   <html data-platform="Linux">   (document.documentElement.dataset.platform)
 *
 * The value is the platform's display name ("Linux"); compare it case-insensitively. Every window the shell
 * creates carries it. A page without the mark (a plain browser tab, the development server) falls back to
 * what its caller knows, normally the shell status's platform.
 *
 * The page reads the mark where the platform changes what it shows: how shortcuts are written (Super+Shift+V
 * on Linux), and the platform fact on the Data & Storage page.
 */

/** The platform the shell marked on the root element, else `fallback`. */
export function desktopPlatform(fallback: string): string {
  if (typeof document === "undefined") return fallback;
  const mark = document.documentElement.dataset.platform;
  return typeof mark === "string" && mark.trim() !== "" ? mark.trim() : fallback;
}
