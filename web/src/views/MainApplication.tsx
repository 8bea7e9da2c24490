import type { Section } from "../lib/types";
import { WorkspaceView } from "./workspace/WorkspaceView";

export interface MainApplicationProps {
  mode: "main" | "panel";
  section: Section;
}

/** The main window and the tray panel share one application; the mode is fixed for the life of the page. */
export function MainApplication({ mode, section }: MainApplicationProps) {
  return <WorkspaceView mode={mode} section={section} />;
}
