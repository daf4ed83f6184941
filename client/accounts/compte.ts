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
