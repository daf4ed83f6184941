// Team invitations: six-digit codes valid 15 minutes, their join link, checks and WhatsApp text.
// Pure: the clock and the random source come in as arguments.

export type StatutInvitation = "active" | "reservee" | "consommee" | "expiree" | "annulee";

export type Invitation = {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: StatutInvitation | string;
};

export const CLE_INVITATIONS = "invitations_equipe";
export const DUREE_INVITATION_MS = 900_000;
export const MAX_INVITATIONS = 30;
export const CHEMIN_REJOINDRE = "/rejoindre-equipe";
export const NOM_WIFI_PAR_DEFAUT = "Wi-Fi Équipe";
const RESEAU_SANS_NOM = "le réseau Wi-Fi de l'équipe";

export const RAISONS_INVITATION = {
  annulee: "Cette invitation a été annulée.",
  consommee: "Cette invitation a déjà été utilisée.",
  expiree: "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.",
  incorrecte: "Code d'invitation incorrect.",
} as const;

const tirerUint32 = (): number => crypto.getRandomValues(new Uint32Array(1))[0] as number;

/** One unsigned 32-bit value from the platform's CSPRNG, modulo 1 000 000, as six digits. */
export function genererCodeInvitation(tirer: () => number = tirerUint32): string {
  return String(tirer() % 1_000_000).padStart(6, "0");
}

/** The join link on `base` (trailing slashes dropped). */
export const lienInvitation = (base: string, code: string): string =>
  `${base.replace(/\/+$/, "")}${CHEMIN_REJOINDRE}?invite=${code}`;

export interface CollaborateurInvite {
  readonly id: string;
  readonly identifiant: string;
  readonly nom_complet: string;
  readonly telephone_whatsapp?: string;
}

export function creerInvitation(
  collaborateur: CollaborateurInvite,
  base: string,
  maintenantMs: number = Date.now(),
  code: string = genererCodeInvitation(),
): Invitation {
  const expireMs = maintenantMs + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: collaborateur.id,
    identifiant: collaborateur.identifiant,
    nom_complet: collaborateur.nom_complet,
    telephone_whatsapp: collaborateur.telephone_whatsapp ?? "",
    lien_local: lienInvitation(base, code),
    cree_le: new Date(maintenantMs).toISOString(),
    expire_le: new Date(expireMs).toISOString(),
    expire_le_ms: expireMs,
    statut: "active",
  };
}

export type VerificationInvitation = { valide: true } | { valide: false; raison: string };

/** Expiry instant in ms: the stored number, else the ISO text (lists written by older peers). */
function expirationMs(invitation: Invitation): number {
  if (Number.isFinite(invitation.expire_le_ms)) return invitation.expire_le_ms;
  const ms = Date.parse(invitation.expire_le);
  // An unreadable expiry must not make a code valid forever.
  return Number.isNaN(ms) ? -Infinity : ms;
}

/** Status first, then time (still valid at the very millisecond of expiry), then the code. */
export function verifierInvitation(
  invitation: Invitation,
  code: string,
  maintenantMs: number = Date.now(),
): VerificationInvitation {
  if (invitation.statut === "annulee") return { valide: false, raison: RAISONS_INVITATION.annulee };
  if (invitation.statut === "consommee") return { valide: false, raison: RAISONS_INVITATION.consommee };
  if (maintenantMs > expirationMs(invitation)) return { valide: false, raison: RAISONS_INVITATION.expiree };
  if (code.trim() !== invitation.code) return { valide: false, raison: RAISONS_INVITATION.incorrecte };
  return { valide: true };
}

/** A new invitation in front, the list cut to its newest 30. */
export const ajouterInvitation = (liste: readonly Invitation[], invitation: Invitation): Invitation[] =>
  [invitation, ...liste].slice(0, MAX_INVITATIONS);

/** Every invitation carrying `code` marked used. */
export const consommerCode = (liste: readonly Invitation[], code: string): Invitation[] =>
  liste.map((i) => (i.code === code ? { ...i, statut: "consommee" } : i));

const texte = (v: unknown): string => (typeof v === "string" ? v : "");

/** Milliseconds since 1970 that the LAN server reads as an expiry long past. */
export const EXPIRATION_ILLISIBLE_MS = 1;
/** The last instant a date can stand for. */
const INSTANT_MAX_MS = 8.64e15;

/**
 * `expire_le_ms` as the LAN server must read it: a positive whole number of milliseconds. When it
 * is missing or unusable it comes from `expire_le`, and when that cannot be read either it is a
 * past instant, never 0 or a negative or fractional number, which the server takes for "never
 * expires".
 */
function instantExpiration(ms: unknown, expireLe: string): number {
  const valide = (n: number) => Number.isFinite(n) && n >= 1 && n <= INSTANT_MAX_MS;
  if (typeof ms === "number" && valide(ms)) return Math.floor(ms);
  const lu = Date.parse(expireLe);
  return valide(lu) ? lu : EXPIRATION_ILLISIBLE_MS;
}

/**
 * The stored list, as far as it can be read: entries without a code are dropped, missing texts
 * read empty and a missing `expire_le_ms` is computed from `expire_le`.
 */
export function lireInvitations(valeur: unknown): Invitation[] {
  if (!Array.isArray(valeur)) return [];
  const liste: Invitation[] = [];
  for (const v of valeur) {
    if (typeof v !== "object" || v === null) continue;
    const o = v as Record<string, unknown>;
    const code = texte(o.code);
    if (!code) continue;
    const expire = texte(o.expire_le);
    liste.push({
      ...(o as Partial<Invitation>),
      code,
      collaborateur_id: texte(o.collaborateur_id),
      identifiant: texte(o.identifiant),
      nom_complet: texte(o.nom_complet),
      telephone_whatsapp: texte(o.telephone_whatsapp),
      lien_local: texte(o.lien_local),
      cree_le: texte(o.cree_le),
      expire_le: expire,
      expire_le_ms: instantExpiration(o.expire_le_ms, expire),
      statut: texte(o.statut) || "active",
    });
  }
  return liste;
}

const deuxChiffres = (n: number) => String(n).padStart(2, "0");

/** "HH:MM" of an instant in the device's local time. */
export function heureLocale(ms: number): string {
  const d = new Date(ms);
  return `${deuxChiffres(d.getHours())}:${deuxChiffres(d.getMinutes())}`;
}

/** The tabs of the collaborator's join screen, as the invitation names them. */
export const ONGLET_CODE_INVITATION = "Code d'invitation (15 min)";
export const ONGLET_CONNEXION_DIRECTE = "Connexion directe";

/** The WhatsApp invitation: eighteen lines, asterisks for bold, no final line feed. */
export function messageInvitation(
  nomApplication: string,
  invitation: Invitation,
  nomWifi: string,
  proprietaire: string,
): string {
  const reseau = nomWifi.trim() || RESEAU_SANS_NOM;
  return [
    "*MAVEKO | Invitation à rejoindre l'équipe*",
    "",
    `Bonjour *${invitation.nom_complet}*,`,
    "",
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    "",
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${reseau}. L'appareil maître doit être allumé et le partage local actif.`,
    "",
    "*2. Ouvrez votre invitation*",
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${heureLocale(expirationMs(invitation))}*, soit 15 minutes après sa génération.`,
    "",
    "*3. Connectez-vous à votre compte*",
    `Sur l'onglet « ${ONGLET_CODE_INVITATION} », saisissez le code d'invitation ; l'onglet « ${ONGLET_CONNEXION_DIRECTE} » s'ouvre avec votre identifiant *${invitation.identifiant}*. Saisissez-y le mot de passe initial et le PIN initial que ${proprietaire.trim() || "le propriétaire de l'appareil maître"} vous remet séparément (ils ne figurent pas dans ce message), puis choisissez votre mot de passe et votre PIN personnels à six chiffres. Les fois suivantes, utilisez directement « ${ONGLET_CONNEXION_DIRECTE} ».`,
    "",
    `Si votre invitation a expiré, demandez-en une nouvelle à ${proprietaire}.`,
  ].join("\n");
}

/** A run of a WhatsApp text, bold or not. */
export interface SegmentTexte {
  readonly texte: string;
  readonly gras: boolean;
}

/**
 * A WhatsApp text read for the screen: "*…*" within one line, with no space just inside the
 * asterisks, is bold and shown without them, as WhatsApp shows it. Line feeds stay in the runs.
 */
export function segmentsWhatsApp(texte: string): SegmentTexte[] {
  const segments: SegmentTexte[] = [];
  let fin = 0;
  for (const m of texte.matchAll(/\*(\S(?:[^*\n]*\S)?)\*/g)) {
    if (m.index > fin) segments.push({ texte: texte.slice(fin, m.index), gras: false });
    segments.push({ texte: m[1] ?? "", gras: true });
    fin = m.index + m[0].length;
  }
  if (fin < texte.length) segments.push({ texte: texte.slice(fin), gras: false });
  return segments;
}

/** How far an invitation has gone; statuses only move forward, and a used or cancelled code stays so. */
const RANG_STATUT: Readonly<Record<string, number>> = {
  active: 0,
  reservee: 1,
  expiree: 2,
  consommee: 3,
  annulee: 3,
};

const rangStatut = (statut: unknown): number =>
  typeof statut === "string" && Object.hasOwn(RANG_STATUT, statut) ? (RANG_STATUT[statut] as number) : -1;

/** Of two statuses of one code, the one furthest along; the first on a tie. */
const statutLePlusAvance = (a: string, b: string): string => (rangStatut(b) > rangStatut(a) ? b : a);

/**
 * The statuses a LAN server reports, by code, folded into `dejaLus` (reports kept from an earlier
 * pull). Entries without a code or with an unknown status tell nothing and are skipped.
 */
export function lireStatutsLan(
  liste: unknown,
  dejaLus: ReadonlyMap<string, string> = new Map(),
): Map<string, string> {
  const statuts = new Map(dejaLus);
  if (!Array.isArray(liste)) return statuts;
  for (const v of liste) {
    if (typeof v !== "object" || v === null) continue;
    const { code, statut } = v as Record<string, unknown>;
    if (typeof code !== "string" || !code || typeof statut !== "string" || rangStatut(statut) < 0) continue;
    const connu = statuts.get(code);
    statuts.set(code, connu === undefined ? statut : statutLePlusAvance(connu, statut));
  }
  return statuts;
}

/**
 * The principal's list with the LAN server's statuses laid over it by code. Invitations the server
 * does not know (created since its last snapshot) stay as they are, and a code validated here
 * meanwhile is not taken back to "reservee": the server's copy may be two seconds old.
 */
export function fusionnerStatutsLan(
  liste: readonly Invitation[],
  statuts: ReadonlyMap<string, string>,
): Invitation[] {
  return liste.map((i) => {
    const distant = statuts.get(i.code);
    if (distant === undefined) return i;
    const statut = statutLePlusAvance(i.statut, distant);
    return statut === i.statut ? i : { ...i, statut };
  });
}
