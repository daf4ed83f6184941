/** Record form: starting values, drafts, validation, titles and the save and delete paths. */
import { avecCause, causeDe } from "../../lib/echec";
import { nouvelUuid } from "../../lib/uuid";
import { versionDe } from "../../lib/version-enregistrement";
import { recalculer, valeursNouvelleFiche } from "../../modules/modules";
import type { DefinitionChamp, DefinitionModule, Fiche, Valeurs } from "../../modules/types";
import { verifierDate } from "../../lib/dates";
import { estValeurNombre, nombreDeValeur } from "./montants";

export type Vue = "liste" | "formulaire" | "fiche";

/** Change sent to the principal device from a collaborator device. */
export type Mutation =
  | { type: "upsert"; table: string; record: Fiche; base_version: number }
  | { type: "delete"; table: string; id: string };

export interface ReponseMutation {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: Fiche;
  message?: string;
}

export type EnvoyeurMutation = (mutation: Mutation) => Promise<ReponseMutation>;

/** Sends changes one after the other, each answered as by `EnvoyeurMutation`, and reads back once. */
export type EnvoyeurMutations = (mutations: readonly Mutation[]) => Promise<ReponseMutation[]>;

export interface ResultatEcriture {
  readonly ok: boolean;
  readonly fiche?: Fiche;
  readonly message?: string;
  readonly conflit?: boolean;
}

/** Where writes go: the local database, or the principal device outside training mode. */
export interface Ecritures {
  readonly enregistrerLocal: (
    table: string,
    valeurs: Valeurs,
    utilisateur: string,
    formation: boolean,
  ) => Promise<Fiche>;
  /** Several records in one transaction: all stored, or none (the promise rejects). */
  readonly enregistrerLocalLot: (
    table: string,
    liste: readonly Valeurs[],
    utilisateur: string,
    formation: boolean,
  ) => Promise<Fiche[]>;
  readonly supprimerLocal: (table: string, ids: readonly string[], utilisateur: string) => Promise<number>;
  readonly envoyerMutation?: EnvoyeurMutation;
  /** The sender of a list of changes; one `envoyerMutation` after the other when absent. */
  readonly envoyerMutations?: EnvoyeurMutations;
  readonly maintenant?: () => string;
}

export interface ContexteEcriture {
  readonly utilisateur: string;
  readonly formation: boolean;
}

const vide = (v: unknown): boolean =>
  v === undefined || v === null || (typeof v === "string" && v.trim() === "");

export const cleBrouillon = (moduleId: string, formation: boolean): string =>
  `maveko-draft-${moduleId}-${formation ? "form" : "op"}`;

/** The part of local storage that drafts use; any failure makes the draft simply absent. */
export interface StockageBrouillon {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
  removeItem(cle: string): void;
}

export function lireBrouillon(stockage: StockageBrouillon | undefined, cle: string): Valeurs | null {
  try {
    const brut = stockage?.getItem(cle);
    if (!brut) return null;
    const v: unknown = JSON.parse(brut);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Valeurs) : null;
  } catch {
    return null;
  }
}

export function ecrireBrouillon(
  stockage: StockageBrouillon | undefined,
  cle: string,
  valeurs: Valeurs,
): void {
  try {
    stockage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    // A full or refused storage only loses the draft.
  }
}

export function supprimerBrouillon(stockage: StockageBrouillon | undefined, cle: string): void {
  try {
    stockage?.removeItem(cle);
  } catch {
    // Nothing to do: the draft stays, as after a failed save.
  }
}

/** A new record's form: the draft, its empty fields filled with the new-record values. */
export function valeursNouveauFormulaire(
  module: DefinitionModule,
  brouillon: Valeurs | null,
  maintenant: Date = new Date(),
): Valeurs {
  const depart = valeursNouvelleFiche(module, maintenant);
  const valeurs: Valeurs = { ...(brouillon ?? {}) };
  for (const champ of module.champs) {
    if (vide(valeurs[champ.cle])) valeurs[champ.cle] = depart[champ.cle];
  }
  return recalculer(module, valeurs);
}

/** An existing record's form: each field's value (empty when missing) and its id. */
export function valeursEdition(module: DefinitionModule, fiche: Fiche): Valeurs {
  const valeurs: Valeurs = { id: fiche.id };
  for (const champ of module.champs) valeurs[champ.cle] = fiche[champ.cle] ?? "";
  return recalculer(module, valeurs);
}

export { versionDe };

/** A whole-number or amount field holding text that is not a whole number ("1,5", "12.5"). */
export const messageNombreAttendu = (champ: DefinitionChamp): string =>
  champ.type === "montant"
    ? `Le champ « ${champ.libelle} » attend un montant entier, sans virgule ni point.`
    : `Le champ « ${champ.libelle} » attend un nombre entier.`;

/** Save check in field order; one message per field at most. */
export function validerFormulaire(module: DefinitionModule, valeurs: Valeurs): Record<string, string> {
  const erreurs: Record<string, string> = {};
  const v = recalculer(module, valeurs);
  for (const champ of module.champs) {
    const valeur = v[champ.cle];
    if (champ.obligatoire && vide(valeur)) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
    } else if (champ.type === "date" && !vide(valeur)) {
      const r = verifierDate(String(valeur));
      if (!r.valide && r.erreur) erreurs[champ.cle] = r.erreur;
    } else if ((champ.type === "entier" || champ.type === "montant") && !vide(valeur)) {
      if (!estValeurNombre(valeur)) erreurs[champ.cle] = messageNombreAttendu(champ);
      else if (nombreDeValeur(valeur) < 0) {
        erreurs[champ.cle] = `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
      }
    }
  }
  return erreurs;
}

/**
 * The errors still due after a change: a field's error goes as soon as its value passes the save
 * check (a computed field's too, when its inputs change); the others keep their text until the next
 * save. The same object comes back when nothing went, so the screen does not render again for it.
 */
export function erreursRestantes(
  module: DefinitionModule,
  valeurs: Valeurs,
  erreurs: Readonly<Record<string, string>>,
): Readonly<Record<string, string>> {
  const cles = Object.keys(erreurs);
  if (cles.length === 0) return erreurs;
  const actuelles = validerFormulaire(module, valeurs);
  const restantes = cles.filter((c) => actuelles[c] !== undefined);
  if (restantes.length === cles.length) return erreurs;
  return Object.fromEntries(restantes.map((c) => [c, erreurs[c] ?? ""]));
}

/** The first field in error, in the form's field order: where the focus goes after a refused save. */
export const premierChampEnErreur = (
  module: DefinitionModule,
  erreurs: Readonly<Record<string, string>>,
): string | undefined => module.champs.find((c) => erreurs[c.cle] !== undefined)?.cle;

/** Values sent to the save path: computed fields current, no longer an example. */
export function valeursAEnregistrer(
  module: DefinitionModule,
  valeurs: Valeurs,
  idEdite: string | null,
): Valeurs {
  const r: Valeurs = { ...recalculer(module, valeurs), est_exemple: false };
  if (idEdite !== null) r.id = idEdite;
  else delete r.id;
  return r;
}

export function titreVue(module: DefinitionModule, vue: Vue, edition: boolean): string {
  if (vue === "formulaire") return `${edition ? "Modifier — " : "Nouveau — "}${module.objetCentral}`;
  if (vue === "fiche") return `Fiche — ${module.objetCentral}`;
  return module.nom;
}

const texteOu = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

/**
 * Save path. The base version is that of the record when its form opened (none for a new one).
 * On a collaborator device an edited record keeps its creation instant.
 */
export async function enregistrerValeurs(
  ecritures: Ecritures,
  ctx: ContexteEcriture,
  table: string,
  valeurs: Valeurs,
  baseVersion: number | null,
  creeLe?: string,
): Promise<ResultatEcriture> {
  const envoyer = ecritures.envoyerMutation;
  if (!envoyer || ctx.formation) {
    try {
      const fiche = await ecritures.enregistrerLocal(table, valeurs, ctx.utilisateur, ctx.formation);
      return { ok: true, fiche };
    } catch (e) {
      return avecCause({ ok: false }, e);
    }
  }
  const maintenant = (ecritures.maintenant ?? (() => new Date().toISOString()))();
  const record = recordEnvoye(valeurs, baseVersion, maintenant, creeLe);
  let r: ReponseMutation;
  try {
    r = await envoyer({ type: "upsert", table, record, base_version: baseVersion ?? 0 });
  } catch (e) {
    r = avecCause({ ok: false }, e);
  }
  return resultatEnvoi(r, record);
}

/**
 * Save path of new records, in list order (a CSV import). Locally they share one transaction and
 * the promise rejects when it fails, with nothing of the list stored. Towards the principal device
 * each is one change, answered on its own as by `enregistrerValeurs`, and the promise never rejects.
 */
export async function enregistrerValeursLot(
  ecritures: Ecritures,
  ctx: ContexteEcriture,
  table: string,
  liste: readonly Valeurs[],
): Promise<ResultatEcriture[]> {
  const envoyer = ecritures.envoyerMutation;
  if (!envoyer || ctx.formation) {
    const fiches = await ecritures.enregistrerLocalLot(table, liste, ctx.utilisateur, ctx.formation);
    return fiches.map((fiche) => ({ ok: true, fiche }));
  }
  const horloge = ecritures.maintenant ?? (() => new Date().toISOString());
  const records = liste.map((valeurs) => recordEnvoye(valeurs, null, horloge()));
  const mutations: Mutation[] = records.map((record) => ({ type: "upsert", table, record, base_version: 0 }));
  const envoyerTout: EnvoyeurMutations =
    ecritures.envoyerMutations ??
    (async (ms) => {
      const reponses: ReponseMutation[] = [];
      for (const m of ms) reponses.push(await envoyer(m));
      return reponses;
    });
  let reponses: ReponseMutation[];
  try {
    reponses = await envoyerTout(mutations);
  } catch (e) {
    reponses = records.map(() => avecCause({ ok: false }, e));
  }
  return records.map((record, i) => resultatEnvoi(reponses[i] ?? { ok: false }, record));
}

/** The record sent to the principal device: new identifiers unless given, the next version. */
function recordEnvoye(
  valeurs: Valeurs,
  baseVersion: number | null,
  maintenant: string,
  creeLe?: string,
): Fiche {
  return {
    ...valeurs,
    id: texteOu(valeurs.id) ?? nouvelUuid(),
    op_uuid: texteOu(valeurs.op_uuid) ?? nouvelUuid(),
    version_enregistrement: (baseVersion ?? 0) + 1,
    cree_le: texteOu(valeurs.cree_le) ?? creeLe ?? maintenant,
    modifie_le: maintenant,
    est_formation: false,
  };
}

function resultatEnvoi(r: ReponseMutation, record: Fiche): ResultatEcriture {
  if (r.conflit) {
    return {
      ok: false,
      conflit: true,
      message: r.message || "Conflit détecté : choisissez la version dans la fenêtre de résolution.",
    };
  }
  if (r.horsLigne) {
    return {
      ok: true,
      fiche: record,
      message:
        r.message || "Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.",
    };
  }
  if (r.ok) return { ok: true, fiche: r.record ?? record, message: r.message };
  return avecCause(
    { ok: false, message: r.message || "Enregistrement refusé par l'appareil maître." },
    causeDe(r),
  );
}

/** Delete path: one grouped delete locally, one change per id to the principal device. */
export async function supprimerIds(
  ecritures: Ecritures,
  ctx: ContexteEcriture,
  table: string,
  ids: readonly string[],
): Promise<ResultatEcriture> {
  const envoyer = ecritures.envoyerMutation;
  if (!envoyer || ctx.formation) {
    try {
      await ecritures.supprimerLocal(table, ids, ctx.utilisateur);
      return { ok: true };
    } catch (e) {
      return avecCause({ ok: false, message: "Suppression non appliquée." }, e);
    }
  }
  // A delete kept on the phone is not yet done at the principal device: the user is told which it is.
  let gardee: string | undefined;
  for (const id of ids) {
    let r: ReponseMutation;
    try {
      r = await envoyer({ type: "delete", table, id });
    } catch (e) {
      r = avecCause({ ok: false }, e);
    }
    if (!(r.ok || r.horsLigne)) {
      return avecCause(
        { ok: false, message: r.message || "Suppression refusée par l'appareil maître." },
        causeDe(r),
      );
    }
    if (r.horsLigne) gardee = r.message || "Hors ligne : suppression mise en attente de synchronisation.";
  }
  return gardee ? { ok: true, message: gardee } : { ok: true };
}

export const messageSuppression = (nombre: number): string =>
  `${nombre} élément(s) supprimé(s) définitivement.`;

export { fichesDuMode } from "../../modules/selection";
