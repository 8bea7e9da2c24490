import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { translate } from "../i18n/translate";

/** The Living Island window: a transparent stage holding the dormant island until its model arrives. */
export function IslandView() {
  useInterfaceLanguage();
  return (
    <div className="island-stage" data-view="island">
      <div
        className="island"
        data-material="obsidian"
        data-placement="notch"
        data-mode="dormant"
        aria-label={translate("Living Island")}
      />
    </div>
  );
}
