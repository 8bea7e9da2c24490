import { useEffect, useRef, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import type { NavLayout, PomodoroStateDto, ScreenStatusDto } from "../../lib/types";
import { formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { BrandMark, Icon, type IconName } from "./icons";
import { moreMenuPosition, notADragRegion, useDragRegion } from "./behaviour";
import { useLive } from "./liveStore";

export type MainPage = "tasks" | "footprint" | "screen" | "settings:storage" | "settings:about";

export const NAV_PAGES: ReadonlyArray<[MainPage, string, IconName]> = [
  ["tasks", "Tasks & Focus", "list"],
  ["footprint", "Footprint", "chart"],
  ["screen", "Screen Activity", "monitor"],
];

const PAGE_TITLES: Record<MainPage, string> = {
  tasks: "Tasks & Focus",
  footprint: "Footprint",
  screen: "Screen Activity",
  "settings:storage": "Data & Storage",
  "settings:about": "About Tesmo",
};

export function activityIndicator(
  pomodoro: PomodoroStateDto | null | undefined,
  screen: ScreenStatusDto | null | undefined,
): { className: string; label: string } {
  if (pomodoro?.status === "running") {
    return {
      className: "activity-indicator work",
      label: translate("Pomodoro running: {time} left", { time: formatClock(pomodoro.remainingSec) }),
    };
  }
  if (screen?.enabled) {
    const app = screen.currentAppName ? ` · ${screen.currentAppName}` : "";
    return { className: "activity-indicator live", label: translate("Screen activity tracking{app}", { app }) };
  }
  return { className: "activity-indicator", label: translate("Tesmo Status") };
}

/** The status dot of the top bar; it follows the live state, so a tick draws it and not the chrome around it. */
function ActivityIndicator() {
  const className = useLive((state) => activityIndicator(state.pomodoro, state.screen).className);
  const label = useLive((state) => activityIndicator(state.pomodoro, state.screen).label);
  return <span className={className} title={label} aria-label={label} role="img" />;
}

export interface MainChromeProps {
  navLayout: NavLayout;
  page: MainPage;
  moreOpen: boolean;
  /** The version capsule at the right of the status cluster. */
  versionCapsule: ReactNode;
  layoutButtonRef: RefObject<HTMLButtonElement | null>;
  expandButtonRef: RefObject<HTMLButtonElement | null>;
  onChoosePage: (page: MainPage) => void;
  onToggleMore: (button: HTMLButtonElement) => void;
  onOpenSettings: () => void;
  onSwitchLayout: (fromKeyboard: boolean) => void;
  onStartDrag: () => void;
  onToggleMaximize: () => void;
  children: ReactNode;
}

/** The main window's frame: sidebar or top navigation, the status cluster and the stage the pages go in. */
export function MainChrome({ layoutButtonRef, expandButtonRef, ...props }: MainChromeProps) {
  const { navLayout, page } = props;
  const rail = navLayout === "rail";
  const sidebarDrag = useDragRegion(props.onStartDrag, props.onToggleMaximize, false);
  const topDrag = useDragRegion(props.onStartDrag, props.onToggleMaximize, true);
  const focusedSwitch = (event: { currentTarget: HTMLElement }) =>
    props.onSwitchLayout(document.activeElement === event.currentTarget);

  return (
    <main
      className={rail ? "main-shell" : "main-shell sidebar-collapsed"}
      aria-label={translate("Tesmo Main Window")}
      data-view="main"
      data-section={page}
    >
      <aside className="sidebar" aria-label={translate("Sidebar")} aria-hidden={rail ? undefined : true} inert={!rail}>
        <div className="sidebar-top" {...sidebarDrag}>
          <button
            ref={layoutButtonRef}
            type="button"
            className="button ghost icon-button"
            title={translate("Collapse sidebar to the title bar")}
            aria-label={translate("Collapse Sidebar")}
            onClick={focusedSwitch}
          >
            <Icon name="sidebar" />
          </button>
          <button
            type="button"
            className="button ghost icon-button brand-button"
            title={translate("More")}
            aria-label={translate("More")}
            aria-haspopup="menu"
            aria-expanded={props.moreOpen}
            onClick={(event) => props.onToggleMore(event.currentTarget)}
          >
            <BrandMark />
          </button>
        </div>
        <nav className="sidebar-nav" aria-labelledby="sidebar-workspace-heading">
          <h3 id="sidebar-workspace-heading">{translate("Workspace")}</h3>
          {NAV_PAGES.map(([name, label, icon]) => (
            <button
              key={name}
              type="button"
              className="sidebar-item"
              aria-current={page === name ? "page" : undefined}
              onClick={() => props.onChoosePage(name)}
            >
              <Icon name={icon} />
              <span>{translate(label)}</span>
            </button>
          ))}
        </nav>
        <button type="button" className="sidebar-item sidebar-settings" onClick={props.onOpenSettings}>
          <Icon name="gear" />
          <span>{translate("Settings")}</span>
        </button>
      </aside>
      <div className="content-column">
        <header className="main-topbar top-bar" {...topDrag}>
          {rail ? (
            <strong className="top-bar-title">{translate(PAGE_TITLES[page])}</strong>
          ) : (
            <button
              ref={expandButtonRef}
              type="button"
              className="button ghost icon-button top-bar-title"
              title={translate("Expand Sidebar")}
              aria-label={translate("Expand Sidebar")}
              onClick={focusedSwitch}
            >
              <Icon name="sidebar" />
            </button>
          )}
          {!rail ? (
            <nav className="top-bar-tabs" aria-label={translate("Top Navigation")}>
              <button
                type="button"
                className="top-tab brand-button"
                title={translate("More")}
                aria-label={translate("More")}
                aria-haspopup="menu"
                aria-expanded={props.moreOpen}
                onClick={(event) => props.onToggleMore(event.currentTarget)}
              >
                <BrandMark size={18} />
              </button>
              {NAV_PAGES.map(([name, label, icon]) => (
                <button
                  key={name}
                  type="button"
                  className="top-tab"
                  title={translate(label)}
                  aria-label={translate(label)}
                  aria-current={page === name ? "page" : undefined}
                  aria-selected={page === name}
                  onClick={() => props.onChoosePage(name)}
                >
                  <Icon name={icon} />
                  <span className="tab-label">{translate(label)}</span>
                </button>
              ))}
            </nav>
          ) : (
            <span />
          )}
          <div className="top-bar-status" {...notADragRegion}>
            <ActivityIndicator />
            {props.versionCapsule}
          </div>
        </header>
        <div className="main-stage">{props.children}</div>
      </div>
    </main>
  );
}

export type MoreItem = "settings" | "diagnostics" | "check_update" | "about";

const MORE_ITEMS: ReadonlyArray<[MoreItem, string, IconName]> = [
  ["settings", "Settings…", "gear"],
  ["diagnostics", "Data & Storage", "database"],
  ["check_update", "Version & Licenses", "info"],
  ["about", "About Tesmo", "info"],
];

/** Where the More menu opens for the button that opened it (taken when it is pressed). */
export function moreMenuAt(button: HTMLElement | null): { left: number; top: number } {
  return moreMenuPosition(button?.getBoundingClientRect() ?? new DOMRect(8, 0, 0, 0), window.innerWidth);
}

export function MoreMenu({
  position,
  onChoose,
  onDismiss,
}: {
  position: { left: number; top: number };
  onChoose: (item: MoreItem) => void;
  onDismiss: (returnFocus: boolean) => void;
}) {
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    menuRef.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const close = () => onDismiss(false);
    window.addEventListener("resize", close);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("resize", close);
      window.removeEventListener("blur", close);
    };
  }, [onDismiss]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = [...(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const go = (index: number) => {
      event.preventDefault();
      items[(index + items.length) % items.length]?.focus();
    };
    if (event.key === "ArrowDown") go(at + 1);
    else if (event.key === "ArrowUp") go(at < 0 ? items.length - 1 : at - 1);
    else if (event.key === "Home") go(0);
    else if (event.key === "End") go(items.length - 1);
    else if (event.key === "Tab") {
      event.preventDefault();
      onDismiss(true);
    }
  };

  return (
    <>
      <div className="menu-backdrop" onClick={() => onDismiss(true)} />
      <div
        ref={menuRef}
        id="main-more-menu"
        className="more-menu"
        role="menu"
        aria-label={translate("More")}
        style={{ left: `${position.left}px`, top: `${position.top}px` }}
        onKeyDown={onKeyDown}
      >
        {MORE_ITEMS.map(([id, label, icon], index) => (
          <div key={id}>
            {index === 1 && <div className="menu-separator" role="separator" />}
            <button type="button" role="menuitem" data-item={id} tabIndex={-1} onClick={() => onChoose(id)}>
              <Icon name={icon} size="small" />
              <span>{translate(label)}</span>
            </button>
          </div>
        ))}
      </div>
    </>
  );
}
