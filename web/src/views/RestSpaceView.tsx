import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { translate } from "../i18n/translate";

/** The full-screen break window with its own fixed colours. */
export function RestSpaceView() {
  useInterfaceLanguage();
  return (
    <div className="rest-screen" data-view="rest-space" data-scene="companion">
      <h1 className="rest-title">{translate("Rest Space")}</h1>
    </div>
  );
}
