import type { ReleaseInfoDto, SignatureInfo, ThirdPartyComponentDto, ThirdPartyComponentsDto } from "../../lib/types";
import { translate } from "../../i18n/translate";

export type SignatureTone = "ok" | "warn" | "danger";

/** What the code signature of the running program says, as a label, a detail line and a tone. */
export function signatureLabel(signature: SignatureInfo | null | undefined): {
  label: string;
  detail: string;
  tone: SignatureTone;
} {
  if (!signature) {
    return {
      label: translate("Checking…"),
      detail: translate("Reading the code signature of the running executable"),
      tone: "warn",
    };
  }
  switch (signature.kind) {
    case "developer-id":
      return {
        label: translate("Signed with Developer ID"),
        detail: signature.teamId
          ? translate("Team {team} · Notarized and Gatekeeper-ready", { team: signature.teamId })
          : translate("Developer ID signature"),
        tone: "ok",
      };
    case "development":
      return {
        label: translate("Apple Development signature"),
        detail: translate("For development only. Not signed or notarized for distribution."),
        tone: "warn",
      };
    case "certificate":
      return {
        label: translate("Local certificate signature"),
        detail: translate("Not a Developer ID distribution identity"),
        tone: "warn",
      };
    case "adhoc":
      return {
        label: translate("Local ad-hoc signature"),
        detail: translate("No distribution certificate or notarization"),
        tone: "warn",
      };
    default:
      return {
        label: translate("Unsigned"),
        detail: translate("This build has no verifiable code signature."),
        tone: "danger",
      };
  }
}

/** The build channel as the About page names it; a channel it does not know is shown as it is. */
export function buildChannelLabel(channel: string | null | undefined): string {
  if (!channel) return translate("Local Candidate");
  if (channel === "local-debug") return translate("Local Debug");
  if (channel === "local-candidate") return translate("Local Release Candidate");
  return channel;
}

/** The channel as the version capsule names it: the candidate build is the internal preview. */
export function capsuleChannelLabel(release: Pick<ReleaseInfoDto, "buildChannel"> | null): string {
  if (release?.buildChannel === "local-candidate") return translate("Internal Preview");
  return buildChannelLabel(release?.buildChannel);
}

export interface NoticeSummary {
  total: number;
  web: number;
  native: number;
  withoutLicenseFile: number;
  /** How many distinct licence expressions the components use. */
  licenses: number;
  generatedOn: string;
}

export function summarizeNotices(table: ThirdPartyComponentsDto): NoticeSummary {
  const components = table.components ?? [];
  const expressions = new Set(components.map((component) => component.license));
  return {
    total: components.length,
    web: components.filter((component) => component.sourceKind === "web").length,
    native: components.filter((component) => component.sourceKind !== "web").length,
    withoutLicenseFile: components.filter((component) => !component.licenseFile).length,
    licenses: expressions.size,
    generatedOn: table.generatedOn,
  };
}

/** The components whose name, version, licence and source kind (joined by blanks) contain the query. */
export function filterComponents(
  components: readonly ThirdPartyComponentDto[],
  query: string,
): ThirdPartyComponentDto[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [...components];
  return components.filter((component) =>
    [component.name, component.version, component.license, component.sourceKind]
      .join(" ")
      .toLowerCase()
      .includes(needle),
  );
}

/** The list shows this many matches until "Show all" is chosen. */
export const COMPONENT_LIST_CAP = 80;
