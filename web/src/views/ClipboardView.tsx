import { useInterfaceLanguage } from "../i18n/useInterfaceLanguage";
import { translate } from "../i18n/translate";

/** The clipboard window's surface; it follows only the system appearance. */
export function ClipboardView() {
  useInterfaceLanguage();
  return (
    <div className="clipboard-shell" data-view="clipboard">
      <header className="clipboard-header">
        <h1>{translate("Clipboard History")}</h1>
      </header>
    </div>
  );
}
