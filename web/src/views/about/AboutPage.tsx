import { useEffect, useMemo, useState, type ReactNode } from "react";
import { api } from "../../lib/api";
import type { ReleaseInfoDto, ThirdPartyComponentsDto } from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { translate, translatePlural } from "../../i18n/translate";
import { BrandMark } from "../workspace/icons";
import {
  COMPONENT_LIST_CAP,
  buildChannelLabel,
  filterComponents,
  signatureLabel,
  summarizeNotices,
} from "./releaseFacts";
import "./About.css";

function Fact({ term, children }: { term: string; children: ReactNode }) {
  return (
    <div className="about-fact">
      <dt>{translate(term)}</dt>
      <dd>{children}</dd>
    </div>
  );
}

/** The component-notices card: the table's summary, the full notices file, and the searchable list. */
function LicenseCard({ table, failure }: { table: ThirdPartyComponentsDto | null; failure: string | null }) {
  const [writing, setWriting] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [query, setQuery] = useState("");
  const [showAll, setShowAll] = useState(false);
  const summary = table ? summarizeNotices(table) : null;
  const matches = useMemo(() => filterComponents(table?.components ?? [], query), [table, query]);
  const shown = showAll ? matches : matches.slice(0, COMPONENT_LIST_CAP);

  const writeNotices = () => {
    setWriting(true);
    api.openThirdPartyLicenses().then(
      (path) => {
        setResult(translate("Full license notices written to {path}", { path }));
        setWriting(false);
      },
      (error) => {
        setResult(describeError(error));
        setWriting(false);
      },
    );
  };

  return (
    <section className="card about-card about-licenses" aria-labelledby="about-licenses-heading">
      <h2 id="about-licenses-heading">{translate("Open Source Licenses")}</h2>
      <p className="about-meta">
        {summary
          ? translate("{total} third-party components · {licenses} license identifiers · Generated {date}", {
              total: summary.total,
              licenses: summary.licenses,
              date: summary.generatedOn,
            })
          : (failure ?? translate("Checking…"))}
      </p>
      <div className="about-actions">
        <button type="button" className="button" disabled={writing} onClick={writeNotices}>
          {translate(writing ? "Writing…" : "Full License Notices")}
        </button>
        <button type="button" className="button ghost" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {translate(expanded ? "Hide Component List" : "View Component List")}
        </button>
      </div>
      {result !== null && (
        <p className="about-result" role="status">
          {result}
        </p>
      )}
      {summary && (
        <p className="about-meta">
          {translatePlural("1 web component", "{count} web components", summary.web)}
          {" · "}
          {translatePlural("1 native component", "{count} native components", summary.native)}
        </p>
      )}
      {expanded && (
        <div className="about-components">
          <label className="about-search">
            <span className="about-hidden-label">{translate("Search components or licenses")}</span>
            <input
              type="search"
              className="about-search-input"
              value={query}
              placeholder={translate("Search components, versions, or licenses…")}
              onChange={(event) => setQuery(event.target.value)}
            />
          </label>
          {matches.length === 0 ? (
            <p className="empty-state">{translate("No matching components.")}</p>
          ) : (
            <ul className="about-component-list" aria-label={translate("Third-Party Components")}>
              {shown.map((component, index) => (
                <li key={`${component.sourceKind}:${component.name}:${index}`}>
                  <span className="about-component-name">{component.name}</span>
                  <span className="about-component-version">{component.version}</span>
                  <span className="about-component-kind">
                    {translate(component.sourceKind === "web" ? "Web" : "Native")}
                  </span>
                  <span className="about-component-license">{component.license}</span>
                </li>
              ))}
            </ul>
          )}
          {matches.length > COMPONENT_LIST_CAP && (
            <button type="button" className="button ghost" onClick={() => setShowAll(!showAll)}>
              {showAll
                ? translate("Show first {count}", { count: COMPONENT_LIST_CAP })
                : translate("Show all {count}", { count: matches.length })}
            </button>
          )}
        </div>
      )}
      <p className="about-footnote">
        {translate("Components and license texts are generated from lockfiles and dependency sources.")}{" "}
        {summary &&
          (summary.withoutLicenseFile > 0
            ? translate(
                "{count} components do not include a standalone license file; their metadata is authoritative.",
                { count: summary.withoutLicenseFile },
              )
            : translate("All components include an upstream license file."))}
      </p>
    </section>
  );
}

export interface AboutPageProps {
  /** The snapshot's database path. */
  dbPath: string | null | undefined;
}

/** What the user runs: release and signature facts, and the open-source components shipped with it. */
export function AboutPage({ dbPath }: AboutPageProps) {
  const [release, setRelease] = useState<ReleaseInfoDto | null>(null);
  const [releaseError, setReleaseError] = useState<string | null>(null);
  const [table, setTable] = useState<ThirdPartyComponentsDto | null>(null);
  const [tableError, setTableError] = useState<string | null>(null);

  // Read each time the page is shown: the page is mounted when it comes into view.
  useEffect(() => {
    let alive = true;
    api.getReleaseInfo().then(
      (reply) => alive && setRelease(reply),
      (error) => alive && setReleaseError(describeError(error)),
    );
    api.getThirdPartyComponents().then(
      (reply) => alive && setTable(reply),
      (error) => alive && setTableError(describeError(error)),
    );
    return () => {
      alive = false;
    };
  }, []);

  const signature = signatureLabel(release?.signature);
  return (
    <div className="about-page" id="page-about">
      <section className="card about-card about-hero">
        <BrandMark size={44} />
        <div>
          <h1>
            Tesmo <span className="about-badge is-edition">{translate("Free")}</span>
          </h1>
          <p>
            {translate(
              "A quiet, local-first productivity space. Focus, tasks, footprint, and digital wellbeing share one island.",
            )}
          </p>
          <span className="about-badge is-muted">{translate("Local Candidate Build")}</span>
        </div>
      </section>

      <section className="card about-card">
        <dl className="about-facts">
          <Fact term="Product Version">{release?.appVersion ? `v${release.appVersion}` : "—"}</Fact>
          <Fact term="Database Schema">
            {typeof release?.schemaVersion === "number"
              ? translate("Schema v{version}", { version: release.schemaVersion })
              : "—"}
          </Fact>
          <Fact term="Build Channel">{buildChannelLabel(release?.buildChannel)}</Fact>
          <Fact term="Build Type">{translate(release?.buildProfile === "release" ? "Release" : "Debug")}</Fact>
          <Fact term="Build Commit">
            <code>{release?.buildCommit || translate("unknown")}</code>
          </Fact>
          <Fact term="Data Privacy">{translate("100% local SQLite · No account, no cloud uploads")}</Fact>
          <Fact term="Local Database Path">
            <code className="about-path">{dbPath || "—"}</code>
          </Fact>
        </dl>
      </section>

      <section className="card about-card">
        <dl className="about-facts">
          <Fact term="Code Signature">
            <span className={`about-badge is-${signature.tone}`}>{signature.label}</span>
          </Fact>
          <Fact term="Signature Details">{releaseError ?? signature.detail}</Fact>
          <Fact term="Update Method">
            {translate(
              "Install verified release packages manually. Tesmo 0.1.x does not include an online update service.",
            )}
          </Fact>
          <Fact term="Online Update Feed">
            <span className="about-badge is-muted">{translate("Not Configured")}</span>
          </Fact>
          <Fact term="Release Verification">
            {translate("Release packages are verified for version, signature, and SHA-256 before distribution.")}
          </Fact>
        </dl>
      </section>

      <LicenseCard table={table} failure={tableError} />

      <p className="about-closing">{translate("© Tesmo authors · All rights reserved")}</p>
    </div>
  );
}
