import type { IslandKind } from "./model";

// Line drawings on a 24-unit grid, drawn in the current text colour.
const PATHS: Record<IslandKind | "clipboard" | "check", string[]> = {
  pomodoro: ["M12 21a8 8 0 1 0 0-16 8 8 0 0 0 0 16Z", "M12 9v4l2.5 1.5", "M10 2.5h4", "M12 2.5V5"],
  stopwatch: ["M12 21a8.5 8.5 0 1 0 0-17 8.5 8.5 0 0 0 0 17Z", "M12 8v4.5l3 2"],
  eye: ["M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z", "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6Z"],
  water: ["M6 4h12l-1.6 15.2a2 2 0 0 1-2 1.8H9.6a2 2 0 0 1-2-1.8Z", "M7 10c1.7-1.2 3.3-1.2 5 0s3.3 1.2 5 0"],
  rest: [
    "M4 10h13v4a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5Z",
    "M17 11h1.5a2.5 2.5 0 0 1 0 5H16",
    "M9 3.5c-.8 1 .8 2 0 3",
    "M12.5 3.5c-.8 1 .8 2 0 3",
  ],
  task: ["M3.5 7l2 2 3.5-3.5", "M3.5 15l2 2 3.5-3.5", "M12 7.5h8.5", "M12 15.5h8.5"],
  clipboard: [
    "M8 4h8v3H8Z",
    "M8 5.5H6a1.5 1.5 0 0 0-1.5 1.5v12.5A1.5 1.5 0 0 0 6 21h12a1.5 1.5 0 0 0 1.5-1.5V7A1.5 1.5 0 0 0 18 5.5h-2",
    "M8.5 12h7",
    "M8.5 16h5",
  ],
  check: ["M5 12.5l4.5 4.5L19 7.5"],
};

export function Icon({ name, size = 16 }: { name: keyof typeof PATHS; size?: number }) {
  return (
    <svg
      className={`island-icon is-${name}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}

/** The 240 × 4 track with its filled part; nothing is filled at 0. */
export function ProgressBar({ progress }: { progress: number }) {
  const value = Number.isFinite(progress) ? progress : 0;
  const width = Math.min(240, Math.max(0, Math.round(value * 240)));
  return (
    <svg className="island-progress" width={240} height={4} viewBox="0 0 240 4" aria-hidden="true" focusable="false">
      <rect width={240} height={4} rx={2} fill="currentColor" opacity={0.16} />
      {width > 0 ? <rect className="island-progress-fill" width={width} height={4} rx={2} fill="currentColor" /> : null}
    </svg>
  );
}

/** A 36 × 42 tumbler whose water rises with the progress. */
export function WaterGlass({ progress }: { progress: number }) {
  const value = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  const level = Math.max(2, Math.round(value * 24));
  const top = 36 - level;
  return (
    <svg className="island-water-glass" width={36} height={42} viewBox="0 0 36 42" aria-hidden="true" focusable="false">
      <path
        d={`M7 ${top + 1} q3.5 -2 7 0 t7 0 t7 0 L26.6 36 a2 2 0 0 1 -2 2 H11.4 a2 2 0 0 1 -2 -2 Z`}
        fill="currentColor"
        opacity={0.55}
      />
      <path d="M5 4h26l-3 34a2 2 0 0 1-2 2H10a2 2 0 0 1-2-2Z" fill="none" stroke="currentColor" strokeWidth={1.6} />
    </svg>
  );
}
