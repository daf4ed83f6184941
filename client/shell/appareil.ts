import { IDENTITE } from "../lib/identite";
import { sha256Hex } from "../lib/sha256";

export const CLE_ID_APPAREIL = "maveko-device-id";
const REPLI_HOTE = "POSTE-LOCAL-FALLBACK";
const REPLI_MOBILE = "ANDROID-FALLBACK";

/** Where the device source may come from, in order of preference. */
export interface SourcesAppareil {
  /** `lire_source_appareil` of the desktop host, when there is one. */
  readonly hote?: () => Promise<string>;
  /** The mobile plug-in's device identifier, when there is one. */
  readonly mobile?: () => Promise<string>;
  readonly stockage: Pick<Storage, "getItem" | "setItem">;
  readonly uuid: () => string;
}

async function essayer(lire: (() => Promise<string>) | undefined, repli: string): Promise<string | null> {
  if (!lire) return null;
  try {
    const valeur = await lire();
    return typeof valeur === "string" && valeur !== "" && valeur !== repli ? valeur : null;
  } catch {
    return null;
  }
}

/** The host's machine identifier, else the mobile one, else a random one kept in local storage. */
export async function sourceAppareil(sources: SourcesAppareil): Promise<string> {
  const hote = await essayer(sources.hote, REPLI_HOTE);
  if (hote) return hote;
  const mobile = await essayer(sources.mobile, REPLI_MOBILE);
  if (mobile) return mobile;
  try {
    const stockee = sources.stockage.getItem(CLE_ID_APPAREIL);
    if (stockee) return stockee;
    const nouvelle = `APP-${sources.uuid()}`;
    sources.stockage.setItem(CLE_ID_APPAREIL, nouvelle);
    return nouvelle;
  } catch {
    // Storage refused: a source for this page only, still a valid identifier.
    return `APP-${sources.uuid()}`;
  }
}

export interface IdentifiantAppareil {
  readonly complet: string;
  /** "OVL-" and eight upper-case hexadecimal digits. */
  readonly court: string;
}

export async function identifiantAppareil(source: string): Promise<IdentifiantAppareil> {
  const complet = await sha256Hex(`${source}|${IDENTITE.identifiantPaquet}`);
  return { complet, court: `${IDENTITE.prefixeHwid}-${complet.slice(0, 8).toUpperCase()}` };
}
