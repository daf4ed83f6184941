/** One user of the device, as kept in `comptes` and sent in snapshots (a type, so it fits readers with an index signature). */
export type Compte = {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
};

export const ITERATIONS_HASH = 600_000;
export const OCTETS_SEL = 16;
export const OCTETS_HASH = 32;
export const LONGUEUR_MIN_MOT_DE_PASSE = 6;

export const estPin = (pin: string): boolean => /^\d{6}$/.test(pin);

/**
 * What a PIN or code field keeps of a keystroke or a paste: the digits first, then the first six.
 * These fields carry no `maxLength`, which would cut "12 34 56" to "12 34 " before this runs.
 */
export const filtrerPin = (saisie: string): string => saisie.replace(/\D/g, "").slice(0, 6);

const texte = (v: unknown): string => (typeof v === "string" ? v : "");

/**
 * An account read from storage or the LAN; `null` when it cannot stand for a user (no id or
 * identifier). Missing text members read as empty and `actif` is true only when stored true.
 */
export function lireCompte(objet: unknown): Compte | null {
  if (typeof objet !== "object" || objet === null) return null;
  const o = objet as Record<string, unknown>;
  const id = texte(o.id);
  const identifiant = texte(o.identifiant);
  if (!id || !identifiant) return null;
  return {
    ...(o as Partial<Compte>),
    id,
    identifiant,
    nom_affiche: texte(o.nom_affiche) || identifiant,
    nom_complet: texte(o.nom_complet) || identifiant,
    role: texte(o.role),
    sel_hex: texte(o.sel_hex),
    pin_hash_hex: texte(o.pin_hash_hex),
    actif: o.actif === true,
    cree_le: texte(o.cree_le),
  };
}

/** How an account reads in the lock screen's list: "Awa Diallo (awa)". */
export const libelleCompte = (c: Compte): string => `${c.nom_complet} (${c.identifiant})`;

/** What a first access on the LAN server changes in an account, and all it may change. */
export type IdentifiantsLan = {
  readonly sel_hex: string;
  readonly pin_hash_hex: string;
  readonly mot_de_passe_hash_hex: string;
  readonly premier_acces: false;
};

const texteNonVide = (v: unknown): v is string => typeof v === "string" && v.length > 0;

/**
 * The first accesses completed on the LAN server, by account id, from a pulled account list,
 * folded into `dejaLus` (a later report of the same account wins). The server changes an account
 * only there, setting a fresh salt, both hashes and `premier_acces` false; any other member of its
 * copy is the principal's own, up to two seconds old, and is not taken back.
 */
export function lireIdentifiantsLan(
  comptes: unknown,
  dejaLus: ReadonlyMap<string, IdentifiantsLan> = new Map(),
): Map<string, IdentifiantsLan> {
  const lus = new Map(dejaLus);
  if (!Array.isArray(comptes)) return lus;
  for (const v of comptes) {
    if (typeof v !== "object" || v === null) continue;
    const o = v as Record<string, unknown>;
    if (!texteNonVide(o.id) || o.premier_acces !== false) continue;
    if (!texteNonVide(o.sel_hex) || !texteNonVide(o.pin_hash_hex) || !texteNonVide(o.mot_de_passe_hash_hex)) {
      continue;
    }
    lus.set(o.id, {
      sel_hex: o.sel_hex,
      pin_hash_hex: o.pin_hash_hex,
      mot_de_passe_hash_hex: o.mot_de_passe_hash_hex,
      premier_acces: false,
    });
  }
  return lus;
}

/**
 * The stored account with the credentials of its first access on the LAN, or `null` when it has
 * none pending here (already personalised): `actif`, the role and the rest stay as stored.
 */
export function avecIdentifiantsLan<T extends Record<string, unknown>>(
  stocke: T,
  identifiants: IdentifiantsLan,
): T | null {
  if (stocke.premier_acces !== true) return null;
  return { ...stocke, ...identifiants };
}
