// The one reading of a record's `version_enregistrement`, for merges, conflicts and edits alike.

/**
 * The record's version: a positive number, given as a number or as numeric text; anything else
 * (absent, blank, zero, negative, not a number) counts as 1, the version of a first write.
 */
export function versionDe(fiche: Readonly<Record<string, unknown>> | undefined): number {
  const v = fiche?.version_enregistrement;
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? n : 1;
}
