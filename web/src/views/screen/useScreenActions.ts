import { useCallback, useEffect, useMemo, useState } from "react";
import { translate } from "../../i18n/translate";
import { api } from "../../lib/api";
import type { ActivityCategory, ProductivityCategory, ScreenKnownAppDto, ScreenStatusDto } from "../../lib/types";
import type { LiveStore } from "../workspace/liveStore";
import type { ActionRunner } from "../workspace/useActionRunner";
import type { Bootstrap } from "../workspace/useBootstrap";

export interface ScreenActions {
  scope: string;
  /** The status of a scope other than "today", once its reply came; null otherwise. */
  scoped: ScreenStatusDto | null;
  knownApps: ScreenKnownAppDto[];
  onScopeChange: (scope: string) => void;
  onToggleTracking: (enabled: boolean) => void;
  onPausePrivacy: (minutes: 0 | 15 | 60) => void;
  onChangeAppCategory: (appId: string, category: ProductivityCategory) => void;
  onChangeAppActivityCategory: (
    appId: string,
    activityCategory: ActivityCategory,
    category: ProductivityCategory,
  ) => void;
  onBackfillSegment: (startAt: number, endAt: number, appName: string) => void;
  onSetExclusions: (appIds: string[]) => void;
  onDeleteSegment: (id: string, label: string) => void;
  onExportData: (format: "json" | "csv") => void;
  /** The delete confirmation: the segment goes, and the scoped status and the known apps are read again. */
  confirmDelete: (id: string) => void;
}

/**
 * What the workspace does for the screen activity page: it keeps the scope and the scoped status, reads the known
 * applications while the page shows, and performs the page's commands through the action pattern.
 */
export function useScreenActions(
  pageShown: boolean,
  trackingEnabled: boolean,
  runner: ActionRunner,
  boot: Pick<Bootstrap, "patchSnapshot" | "alive">,
  live: LiveStore,
): ScreenActions {
  const { run, openDialog, closeDialog, setDialogError } = runner;
  const { patchSnapshot, alive } = boot;
  const [scope, setScope] = useState("today");
  const [scoped, setScoped] = useState<ScreenStatusDto | null>(null);
  const [knownApps, setKnownApps] = useState<ScreenKnownAppDto[]>([]);
  const [appsRead, setAppsRead] = useState(0);

  useEffect(() => {
    if (!pageShown) return;
    api.getScreenApps().then(
      (apps) => alive.current && Array.isArray(apps) && setKnownApps(apps),
      () => undefined,
    );
  }, [pageShown, scope, trackingEnabled, appsRead, alive]);
  const rereadApps = useCallback(() => setAppsRead((n) => n + 1), []);

  const showToday = useCallback(
    (screen: ScreenStatusDto) => {
      live.set({ screen });
      patchSnapshot({ screen });
    },
    [live, patchSnapshot],
  );

  const onScopeChange = useCallback(
    (next: string) => {
      setScope(next);
      setScoped(null);
      void run(() => api.getScreenStatus(next), { done: (status) => setScoped(status) });
    },
    [run],
  );

  const onToggleTracking = useCallback(
    (enabled: boolean) =>
      void run(() => api.setScreenTracking(enabled), {
        done: (screen) => {
          showToday(screen);
          return translate(enabled ? "Screen activity tracking on" : "Screen activity tracking off");
        },
      }),
    [run, showToday],
  );

  const onPausePrivacy = useCallback(
    (minutes: 0 | 15 | 60) =>
      void run(() => api.pauseScreenTracking(minutes), {
        done: (screen) => {
          setScoped(scope === "today" ? screen : null);
          if (minutes === 0) {
            return screen.enabled && screen.stage !== "privacy_paused"
              ? translate("Screen activity tracking on")
              : translate("Privacy pause ended. Screen activity tracking is off.");
          }
          return translate("Privacy pause on for {minutes} minutes", { minutes });
        },
        reload: true,
      }),
    [run, scope],
  );

  const onChangeAppCategory = useCallback(
    (appId: string, category: ProductivityCategory) =>
      void run(() => api.setAppCategory(appId, category, true), {
        done: (screen) => {
          showToday(screen);
          rereadApps();
          return translate("App category rule updated. History recalculated.");
        },
      }),
    [run, showToday, rereadApps],
  );

  const onChangeAppActivityCategory = useCallback(
    (appId: string, activityCategory: ActivityCategory, category: ProductivityCategory) =>
      void run(() => api.setAppActivityCategory(appId, activityCategory, category, true), {
        done: (screen) => {
          showToday(screen);
          rereadApps();
          return translate("Category updated. History recalculated.");
        },
      }),
    [run, showToday, rereadApps],
  );

  const onBackfillSegment = useCallback(
    (startAt: number, endAt: number, appName: string) =>
      void run(() => api.backfillScreenSegment(startAt, endAt, null), {
        done: () => translate("Backfilled focus for {app} into Footprint", { app: appName }),
        reload: true,
      }),
    [run],
  );

  const onSetExclusions = useCallback(
    (appIds: string[]) =>
      void run(() => api.setScreenExclusions(appIds), {
        done: (screen) => {
          showToday(screen);
          if (scope === "today") setScoped(null);
          rereadApps();
          return translate("Screen activity exclusions updated");
        },
      }),
    [run, showToday, scope, rereadApps],
  );

  const onDeleteSegment = useCallback(
    (id: string, label: string) => openDialog({ kind: "confirmDeleteScreenActivity", id, label }),
    [openDialog],
  );

  const onExportData = useCallback(
    (format: "json" | "csv") =>
      void run(() => api.exportScreenData(scope, format), {
        done: (path) => translate("Exported to {path}", { path }),
      }),
    [run, scope],
  );

  const confirmDelete = useCallback(
    (id: string) => {
      setDialogError(null);
      void run(
        async () => {
          const screen = await api.deleteScreenActivity(id);
          const again = scope === "today" ? null : await api.getScreenStatus(scope);
          return { screen, again };
        },
        {
          done: ({ screen, again }) => {
            showToday(screen);
            setScoped(again);
            closeDialog();
            rereadApps();
            return translate("Screen activity segment deleted. Daily summaries recalculated.");
          },
          reload: true,
          dialog: true,
        },
      );
    },
    [run, scope, showToday, closeDialog, setDialogError, rereadApps],
  );

  return useMemo(
    () => ({
      scope,
      scoped,
      knownApps,
      onScopeChange,
      onToggleTracking,
      onPausePrivacy,
      onChangeAppCategory,
      onChangeAppActivityCategory,
      onBackfillSegment,
      onSetExclusions,
      onDeleteSegment,
      onExportData,
      confirmDelete,
    }),
    [
      scope,
      scoped,
      knownApps,
      onScopeChange,
      onToggleTracking,
      onPausePrivacy,
      onChangeAppCategory,
      onChangeAppActivityCategory,
      onBackfillSegment,
      onSetExclusions,
      onDeleteSegment,
      onExportData,
      confirmDelete,
    ],
  );
}
