import { appModeFromQuery, sectionFromQuery, viewFromQuery } from "./lib/route";
import { MainApplication } from "./views/MainApplication";
import { IslandView } from "./views/island/IslandView";
import { ClipboardView } from "./views/ClipboardView";
import { RestSpaceView } from "./views/RestSpaceView";

/** Chooses the view from the page address; `search` is read once, when the page starts. */
export function App({ search }: { search: string }) {
  switch (viewFromQuery(search)) {
    case "rest-space":
      return <RestSpaceView />;
    case "island":
      return <IslandView />;
    case "clipboard":
      return <ClipboardView />;
    default:
      return <MainApplication mode={appModeFromQuery(search)} section={sectionFromQuery(search)} />;
  }
}
