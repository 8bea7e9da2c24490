import { useMemo, useState } from "react";
import { formatClock } from "../../i18n/format";
import { translate, translatePlural } from "../../i18n/translate";
import { useInterfaceLanguage } from "../../i18n/useInterfaceLanguage";
import type { IslandState } from "./IslandView";
import { IslandCard } from "./cards";
import { IslandClipboardPanel } from "./IslandClipboardPanel";
import { Icon } from "./icons";
import { LiveMetric } from "./liveMetric";
import {
  buildIslandModel,
  dockCell,
  DOCK,
  WATER_GOAL,
  type IslandKind,
  type IslandMode,
  type IslandModel,
} from "./model";
import type { ThumbnailCache } from "./thumbnails";

export type ActionStep = () => Promise<unknown>;

export interface SurfaceProps {
  state: IslandState;
  mode: IslandMode;
  thumbnails: ThumbnailCache;
  onToggleExpanded: () => void;
  onSelectKind: (kind: IslandKind) => void;
  onRun: (steps: readonly ActionStep[], collapse: boolean, success: string | null) => void;
  onDeferDue: (key: string) => void;
  onSwitchMaterial: () => void;
  onToggleClipboard: () => void;
  onCloseClipboard: () => void;
  onOpenSettings: () => void;
  onCopied: () => void;
}

/** What every drawing derives from the state and the model. */
export interface Derived {
  model: IslandModel;
  material: "glass" | "obsidian";
  appearance: "dark" | "light";
  cramped: boolean;
  notchWidth: number;
  alertCount: number;
  fusion: boolean;
  compactTool: boolean;
  selected: IslandModel["activities"][number] | null;
  pomodoro: { clock: string; progress: number; running: boolean; paused: boolean; idleLike: boolean };
  stopwatch: { clock: string; progress: number; running: boolean };
  water: { count: number; progress: number; goalMet: boolean };
  completion: IslandModel["activities"][number] | null;
  statusMetric: (kind: IslandKind) => string;
}

export function derive(state: IslandState, model: IslandModel): Derived {
  const geometry = state.geometry;
  const material = geometry.materialMode === "glass" && geometry.reduceTransparency !== true ? "glass" : "obsidian";
  const system = geometry.systemAppearance === "light" ? "light" : "dark";
  const appearance = material === "glass" ? system : state.snapshot?.islandAppearance === "obsidian" ? "dark" : system;
  const cramped = Number(geometry.maxWingWidth) < 68;
  const notchWidth = geometry.hasNotch ? Math.max(0, Number(geometry.notchWidth) || 0) : 0;
  const alertCount = model.activities.filter((a) => a.urgent).length;
  const fusion = model.activeAlert !== null && model.runningSession !== null;
  const pomodoroDto = state.pomodoro ?? state.snapshot?.pomodoro ?? null;
  const stopwatchDto = state.stopwatch ?? state.snapshot?.activeFocus ?? null;
  const pomodoro = {
    clock: pomodoroDto ? formatClock(pomodoroDto.remainingSec) : "25:00",
    progress:
      pomodoroDto && pomodoroDto.targetSec > 0 && pomodoroDto.status !== "idle"
        ? pomodoroDto.elapsedSec / pomodoroDto.targetSec
        : 0,
    running: pomodoroDto?.status === "running",
    paused: pomodoroDto?.status === "paused",
    idleLike: !pomodoroDto || pomodoroDto.status === "idle" || pomodoroDto.status === "awaiting_next",
  };
  const stopwatch = {
    clock: stopwatchDto ? formatClock(stopwatchDto.elapsedSec) : "00:00",
    progress: stopwatchDto ? (Number(stopwatchDto.elapsedSec) % 1500) / 1500 : 0,
    running: stopwatchDto?.status === "running",
  };
  const water = {
    count: model.waterCount,
    progress: model.waterCount / WATER_GOAL,
    goalMet: model.waterCount >= WATER_GOAL,
  };
  const selected = model.activities.find((a) => a.kind === state.selectedKind) ?? null;
  const completion = model.activities.find((a) => a.completionNoticeId !== undefined) ?? null;
  const rest = state.rest;
  const statusMetric = (kind: IslandKind): string => {
    switch (kind) {
      case "pomodoro":
        return state.snapshot?.pendingCompletionNotice && state.snapshot.islandCompletionPrompt !== false
          ? translate("Done")
          : pomodoro.clock;
      case "stopwatch":
        return stopwatch.clock;
      case "water":
        return translate("{count}/{goal} glasses", { count: water.count, goal: WATER_GOAL });
      case "eye":
        return model.activities.find((a) => a.kind === "eye")?.metric ?? translate("20 seconds");
      case "rest":
        return rest ? formatClock(Math.max(0, Number(rest.plannedSec ?? 0) - Number(rest.elapsedSec ?? 0))) : "4·2·6";
      case "task":
        return model.pendingTasks.length > 0
          ? translatePlural("1 task", "{count} tasks", model.pendingTasks.length)
          : translate("Cleared");
    }
  };
  return {
    model,
    material,
    appearance,
    cramped,
    notchWidth,
    alertCount,
    fusion,
    compactTool: !cramped && model.activeAlert === null && model.runningSession === null,
    selected,
    pomodoro,
    stopwatch,
    water,
    completion,
    statusMetric,
  };
}

function Spacer({ width }: { width: number }) {
  return <span className="island-notch-spacer" style={{ width: `${width}px` }} aria-hidden="true" />;
}

function Dot({ quiet }: { quiet?: boolean }) {
  return <span className={quiet ? "island-dot is-quiet" : "island-dot"} aria-hidden="true" />;
}

function CompactMode({ d, props }: { d: Derived; props: SurfaceProps }) {
  const { model } = d;
  const alert = model.activeAlert;
  const running = model.runningSession;
  const primary = model.primary;
  return (
    <div className={d.compactTool ? "island-compact-wrap has-tool" : "island-compact-wrap"}>
      <button
        type="button"
        className="island-compact-bar"
        aria-label={translate("Expand Live Activity")}
        onClick={props.onToggleExpanded}
      >
        <span className="island-wing is-left">
          {running ? (
            <>
              <span className={`island-kind is-${running.kind}`}>
                <Icon name={running.kind} />
              </span>
              {alert && !d.cramped ? <LiveMetric text={running.metric} /> : null}
            </>
          ) : primary ? (
            <span className={`island-kind is-${primary.kind}`}>
              <Icon name={primary.kind} />
            </span>
          ) : (
            <Dot />
          )}
        </span>
        <Spacer width={d.notchWidth} />
        <span className="island-wing is-right">
          {alert ? (
            <span className="compact-alert-tag" data-kind={alert.kind}>
              {running ? <Icon name={alert.kind} size={13} /> : null}
              <span>{alert.shortLabel}</span>
            </span>
          ) : running ? (
            <LiveMetric text={running.metric} />
          ) : primary ? (
            <span className="island-short-label">{primary.shortLabel}</span>
          ) : (
            <Dot quiet />
          )}
        </span>
      </button>
      {d.compactTool ? (
        <button
          type="button"
          className="island-compact-tool"
          aria-label={translate("Open Clipboard Tool")}
          title={translate("Clipboard")}
          onClick={(event) => {
            event.stopPropagation();
            props.onToggleClipboard();
          }}
        >
          <Icon name="clipboard" size={14} />
        </button>
      ) : null}
    </div>
  );
}

function PeekMode({ d, props }: { d: Derived; props: SurfaceProps }) {
  const { model } = d;
  const lead = model.activeAlert?.kind ?? model.runningSession?.kind ?? model.primary?.kind ?? "pomodoro";
  const metric = d.completion
    ? translate("Pomodoro Complete")
    : (model.runningSession?.metric ?? model.primary?.metric ?? d.pomodoro.clock);
  const line = d.completion
    ? translate("Focus time saved · Start a break or confirm")
    : (model.runningSession?.label ?? model.primary?.label ?? translate("Focus Now"));
  const pending = model.pendingTasks.length;
  const right =
    d.alertCount > 1
      ? translate("{count} alerts", { count: d.alertCount })
      : d.alertCount === 1 && model.runningSession
        ? translatePlural("1 alert", "{count} alerts", 1)
        : pending > 0
          ? translatePlural("1 task", "{count} tasks", pending)
          : translate("Click to expand");
  return (
    <div
      className="island-peek"
      role="button"
      tabIndex={0}
      onClick={props.onToggleExpanded}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          props.onToggleExpanded();
        }
      }}
    >
      <div className="island-peek-top">
        <span className={`island-kind is-${lead}`}>
          <Icon name={lead} />
        </span>
        <Spacer width={d.notchWidth} />
        <span className="island-metric">{metric}</span>
      </div>
      <div className="island-peek-bottom">
        <span className="island-peek-line">{line}</span>
        <span className={d.alertCount > 0 ? "island-peek-side has-alert" : "island-peek-side"}>{right}</span>
      </div>
    </div>
  );
}

function ExpandedCards({ d, props }: { d: Derived; props: SurfaceProps }) {
  const { model } = d;
  const { state } = props;
  const [hovered, setHovered] = useState<IslandKind | null>(null);
  const shownKind = hovered ?? state.selectedKind;
  const shown = dockCell(shownKind);
  const running = model.runningSession;
  const kindRuns = (kind: IslandKind) => model.activities.some((a) => a.kind === kind && a.running);
  const kindPending = (kind: IslandKind) => model.activities.some((a) => a.kind === kind && a.urgent);
  const kindDone = (kind: IslandKind) =>
    (kind === "water" && d.water.goalMet) ||
    (kind === "task" && model.todayTotal > 0 && model.pendingTasks.length === 0);
  const pill = running && running.kind !== state.selectedKind;
  const glassShown = d.material === "glass";

  let hint = translate(shown.hint);
  if (kindRuns(shownKind)) hint += ` ${translate("· Running")}`;
  if (kindPending(shownKind)) hint += ` ${translate("· Pending")}`;

  return (
    <div className="island-card-container">
      <div className="island-top-bar">
        <span className="island-top-left">
          <span className={`island-kind is-${state.selectedKind}`}>
            <Icon name={state.selectedKind} />
          </span>
          <span className="island-top-status">
            {d.alertCount > 0 ? `· ${translatePlural("1 alert", "{count} alerts", d.alertCount)}` : shown.category}
          </span>
          {pill && running ? (
            <button
              type="button"
              className={`island-session-pill is-${running.kind}`}
              onClick={() => props.onSelectKind(running.kind)}
            >
              {translate(running.kind === "pomodoro" ? "Focus" : running.kind === "stopwatch" ? "Timer" : "Rest")}
            </button>
          ) : null}
        </span>
        <Spacer width={d.notchWidth} />
        <span className="island-top-right">
          <button
            type="button"
            className="island-icon-button"
            aria-label={translate("Open Clipboard Tool")}
            title={translate("Clipboard Tool")}
            onClick={props.onToggleClipboard}
          >
            <Icon name="clipboard" size={14} />
          </button>
          {state.geometry.reduceTransparency !== true ? (
            <button
              type="button"
              className="island-material-pill"
              title={translate(glassShown ? "Switch to Obsidian Notch" : "Switch to Native Glass")}
              aria-label={translate(glassShown ? "Switch to Obsidian" : "Switch to Glass")}
              onClick={props.onSwitchMaterial}
            >
              {translate(glassShown ? "Glass" : "Obsidian")}
            </button>
          ) : null}
        </span>
      </div>
      <IslandCard d={d} props={props} />
      {state.action ? (
        <div
          className={state.action.tone === "ok" ? "island-feedback-line is-ok" : "island-feedback-line"}
          role="status"
        >
          {state.action.text}
        </div>
      ) : (
        <div className="island-dock-hint">{hint}</div>
      )}
      <div className="island-dock" role="tablist" aria-label={translate("Activity Dock")}>
        {DOCK.map((cell) => {
          const runs = kindRuns(cell.kind);
          const pending = kindPending(cell.kind);
          const done = kindDone(cell.kind);
          let label = translate(cell.label);
          if (runs) label += ` ${translate("· Running")}`;
          if (pending) label += ` ${translate("· Pending")}`;
          if (done) label += ` ${translate("· Goal met")}`;
          return (
            <button
              key={cell.kind}
              type="button"
              role="tab"
              className={`island-dock-cell is-${cell.kind}`}
              aria-selected={state.selectedKind === cell.kind}
              aria-label={label}
              data-running={runs}
              data-pending={pending}
              data-done={done && !pending}
              onClick={() => props.onSelectKind(cell.kind)}
              onPointerEnter={() => setHovered(cell.kind)}
              onPointerLeave={() => setHovered(null)}
              onFocus={() => setHovered(cell.kind)}
              onBlur={() => setHovered(null)}
            >
              <span className="island-dock-icon">
                <Icon name={cell.kind} />
                {pending ? <span className="island-notice-dot" /> : null}
                {done && !pending ? <span className="island-done-pip" /> : null}
                {runs ? <span className="island-running-pip" /> : null}
              </span>
              <span className="island-dock-label">{translate(cell.label)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function ClipboardFeedback({
  text,
  notchWidth,
  notchHeight,
}: {
  text: string;
  notchWidth: number;
  notchHeight: number;
}) {
  return (
    <div className="island-clipboard-feedback" role="status" aria-live="polite">
      <div className="island-feedback-strip" style={{ height: `${notchHeight}px` }} aria-hidden="true">
        <Spacer width={notchWidth} />
      </div>
      <div className="island-feedback-body">
        <Icon name="check" size={18} />
        <span>{translate(text)}</span>
      </div>
    </div>
  );
}

/** The island once a snapshot is held: the shell in the current mode, with its anchor and ears. */
export function IslandSurface(props: SurfaceProps) {
  const language = useInterfaceLanguage();
  const { state, mode } = props;
  const model = useMemo(
    () =>
      buildIslandModel({
        snapshot: state.snapshot,
        pomodoro: state.pomodoro,
        stopwatch: state.stopwatch,
        rest: state.rest,
        deferredDue: state.deferredDue,
      }),
    // Texts are built in the interface language, so a change of it rebuilds them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [state.snapshot, state.pomodoro, state.stopwatch, state.rest, state.deferredDue, language],
  );
  const [clipboardEmpty, setClipboardEmpty] = useState(false);
  const d = derive(state, model);
  const geometry = state.geometry;
  const placement = geometry.placement === "floating" ? "floating" : "notch";
  const flag = (value: boolean) => (value ? "true" : "false");
  const running = model.runningSession;
  const statusKind = running?.kind ?? state.selectedKind;

  let body;
  if (mode === "expanded") {
    if (state.feedbackShown)
      body = (
        <ClipboardFeedback
          text={state.feedbackText}
          notchWidth={d.notchWidth}
          notchHeight={Math.round(Math.max(0, Number(geometry.notchHeight) || 0))}
        />
      );
    else if (state.clipboardOpen)
      body = (
        <IslandClipboardPanel
          statusKind={statusKind}
          statusLabel={running?.label ?? translate(dockCell(state.selectedKind).label)}
          statusMetric={running?.metric ?? d.statusMetric(state.selectedKind)}
          sessionRunning={running !== null}
          notchWidth={d.notchWidth}
          thumbnails={props.thumbnails}
          onClose={props.onCloseClipboard}
          onOpenSettings={props.onOpenSettings}
          onCopied={props.onCopied}
          onEmptyChange={setClipboardEmpty}
        />
      );
    else body = <ExpandedCards d={d} props={props} />;
  } else if (mode === "peek") body = <PeekMode d={d} props={props} />;
  else if (mode === "compact") body = <CompactMode d={d} props={props} />;
  else
    body = (
      <button
        type="button"
        className="island-dormant-bar"
        aria-label={translate("Open Living Island")}
        onClick={props.onToggleExpanded}
      >
        <Dot />
      </button>
    );

  return (
    <div className="island-anchor" data-placement={placement} data-material={d.material} data-appearance={d.appearance}>
      <span className="island-ear is-left" aria-hidden="true" />
      <section
        className="island island-shell"
        role="region"
        aria-label={translate("Tesmo Living Island")}
        tabIndex={0}
        data-placement={placement}
        data-mode={mode}
        data-kind={state.selectedKind}
        data-fusion={flag(d.fusion)}
        data-alert={flag(model.activeAlert !== null)}
        data-cramped={flag(d.cramped)}
        data-utility={flag(state.clipboardOpen)}
        data-feedback={flag(state.feedbackShown)}
        data-empty={flag(state.clipboardOpen && clipboardEmpty)}
        data-material={d.material}
        data-native-glass={flag(d.material === "glass" && geometry.nativeGlassAvailable === true)}
        data-appearance={d.appearance}
        data-contrast={geometry.increaseContrast ? "high" : "normal"}
        data-reduced-motion={flag(geometry.reduceMotion === true)}
      >
        {body}
        {state.toastShown ? (
          <div className="island-copy-toast" role="status" aria-live="polite">
            <Icon name="check" size={12} />
            <span>{translate("Clipboard Updated")}</span>
          </div>
        ) : null}
      </section>
      <span className="island-ear is-right" aria-hidden="true" />
    </div>
  );
}
