import type { FootprintDto, ScreenStatusDto } from "../../lib/types";
import { translate } from "../../i18n/translate";

export interface ReviewDigestProps {
  footprint: FootprintDto | null | undefined;
  screen: ScreenStatusDto | null | undefined;
  today: string;
  busy: boolean;
  onToggleScreen: (enabled: boolean) => void;
  onOpenMainFootprint: () => void;
  onOpenMainScreen: () => void;
}

/**
 * The panel's review tab. This stand-in only offers the way to the main window's pages; the digest of today's
 * tasks, focus and screen share takes its place.
 */
export function ReviewDigest(props: ReviewDigestProps) {
  return (
    <section id="page-review-digest" className="review-digest">
      <button type="button" className="button" onClick={props.onOpenMainFootprint}>
        {translate("Footprint")}
      </button>
      <button type="button" className="button" onClick={props.onOpenMainScreen}>
        {translate("Screen Activity")}
      </button>
    </section>
  );
}
