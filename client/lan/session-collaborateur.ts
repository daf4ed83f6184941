// A collaborator device's LAN session: token, account, organisation settings, the working tables
// read from the host with this account's queued changes laid over them, writes, replay, conflicts.
import { lireCompte, type Compte } from "../accounts/compte";
import { ecrireCle, lireCle, type StockageCles } from "../lib/stockage";
import type { Fiche } from "../modules/types";
import { lireStructure, STRUCTURE_DEFAUT, type Structure } from "../settings/profil";
import type { ApiCollaborateur, Corps } from "./api-collaborateur";
import { apresEchec, peutEssayer, REESSAI_INITIAL, type EtatReessai } from "./delai-reessai";
import {
  ajouterALaFile,
  appliquerChangement,
  corpsMutation,
  ecrireFile,
  fileDuCompte,
  lireFile,
  retirerDeLaFile,
  retirerFiche,
  tablesDeTravail,
  TAILLE_MAX_FILE,
  type ChangementEnFile,
  type TablesTravail,
} from "./file-hors-ligne";
import { classerReponseEcriture, type IssueEcriture } from "./issue-ecriture";
import {
  ajouterRefus,
  duCompte,
  ecrireConflitsGardes,
  ecrireRefus,
  garderConflit,
  lireConflitsGardes,
  lireRefus,
  retirerConflit,
  type RefusEnregistre,
} from "./refus-conflits";

export const CLE_JETON = "maveko-wifi-secondary-token";

export const MESSAGES_SESSION = {
  inactive: "Session Wi-Fi non active.",
  revoqueeEcriture: "Session révoquée ou expirée par le Propriétaire.",
  revoqueeRejeu: "Session révoquée ou expirée.",
  revoqueeLecture: "Votre session a été révoquée ou a expiré.",
  horsLigne: "Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.",
  conflit: "Conflit de version détecté (HTTP 409) : choisissez la version à conserver.",
  refus: "Action refusée par l'appareil maître.",
  filePleine:
    "File hors ligne pleine : synchronisez avec l'appareil maître avant de nouvelles modifications.",
  derriere:
    "Modification gardée sur cet appareil : elle sera envoyée après les modifications déjà en attente.",
  stockagePlein:
    "Espace de stockage plein sur cet appareil : la modification n'a pas pu être gardée. Libérez de la place puis recommencez.",
} as const;

/** A change kept on the phone because the host answered but could not take it now. */
export const messageGardee = (erreurHote: string): string => `${MESSAGE_GARDEE} ${alerteHote(erreurHote)}`;

const MESSAGE_GARDEE = "Modification gardée sur cet appareil et renvoyée automatiquement.";
const alerteHote = (erreur: string): string => `Réponse de l'appareil maître : ${erreur}`;

const messageReessai = (issue: { readonly joignable: boolean; readonly erreur: string }): string =>
  issue.joignable ? messageGardee(issue.erreur) : MESSAGES_SESSION.horsLigne;

/** A change asked for by the module screen (same shape as its mutation). */
export type MutationCollaborateur =
  | { type: "upsert"; table: string; record: Fiche; base_version: number }
  | { type: "delete"; table: string; id: string };

export interface ReponseMutationCollaborateur {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: Fiche;
  message?: string;
}

/** The conflict dialog's item for a change the host refused with 409. */
export interface ConflitWifi {
  readonly table: string;
  readonly id: string;
  readonly local: Record<string, unknown>;
  readonly distant: Record<string, unknown>;
  readonly source: "wifi";
}

export interface EtatCollaborateur {
  readonly token: string | null;
  readonly compte: Compte | null;
  readonly structure: Structure;
  readonly tables: TablesTravail;
  readonly enLigne: boolean;
  /** This account's changes waiting for the network. */
  readonly enAttente: number;
  /** This account's changes the host refused for good, oldest first, until the user clears them. */
  readonly refus: readonly RefusEnregistre[];
  /** This account's version conflicts not yet settled (kept on the device). */
  readonly conflits: readonly ConflitWifi[];
  /** Why the last attempt to send did not go through although the host answered, as shown ("" otherwise). */
  readonly alerte: string;
  /** Shown on the join screen after the session ended. */
  readonly message: string;
}

export const ETAT_COLLABORATEUR_INITIAL: EtatCollaborateur = {
  token: null,
  compte: null,
  structure: STRUCTURE_DEFAUT,
  tables: {},
  enLigne: true,
  enAttente: 0,
  refus: [],
  conflits: [],
  alerte: "",
  message: "",
};

export interface DependancesSession {
  readonly api: ApiCollaborateur;
  /** Session storage: the token lasts as long as the tab. */
  readonly session: StockageCles | undefined;
  /** Local storage: the offline queue, refusals and conflicts survive restarts. */
  readonly local: StockageCles | undefined;
  readonly tablesModules: readonly string[];
  readonly uuid: () => string;
  readonly maintenant: () => Date;
  /** Spreads the retry delays of phones turned away together (0 ≤ x < 1); none when absent. */
  readonly alea?: () => number;
  readonly surChangement: (etat: EtatCollaborateur) => void;
  /** Conflicts for the dialog; an item already listed for the same record is replaced. */
  readonly surConflits: (conflits: ConflitWifi[]) => void;
}

const estObjet = (v: unknown): v is Corps => typeof v === "object" && v !== null && !Array.isArray(v);
const texte = (v: unknown): string => (typeof v === "string" ? v : "");

const versionDe = (f: Record<string, unknown>): number => {
  const v = Number(f.version_enregistrement);
  return Number.isInteger(v) && v > 0 ? v : 1;
};

const empreinte = (f: Fiche): string => `${f.id}|${String(f.version_enregistrement)}|${String(f.modifie_le)}`;

/** Keeps the previous list when nothing in it changed, so that screens do not reload for nothing. */
function stabiliser(avant: TablesTravail, apres: Record<string, Fiche[]>): TablesTravail {
  let identiques = Object.keys(avant).length === Object.keys(apres).length;
  const resultat: Record<string, readonly Fiche[]> = {};
  for (const [table, liste] of Object.entries(apres)) {
    const ancienne = avant[table];
    const meme =
      ancienne !== undefined &&
      ancienne.length === liste.length &&
      ancienne.every((f, i) => empreinte(f) === empreinte(liste[i] as Fiche));
    resultat[table] = meme ? ancienne : liste;
    identiques &&= meme;
  }
  return identiques ? avant : resultat;
}

/** The previous list when the new one says the same, so that a tick re-renders nothing. */
function memeListe<T>(avant: readonly T[], apres: readonly T[]): readonly T[] {
  return JSON.stringify(avant) === JSON.stringify(apres) ? avant : apres;
}

/** The replay stops, and keeps the change, when the device cannot record what the host answered. */
const STOCKAGE_PLEIN: IssueEcriture = {
  genre: "reessayer",
  joignable: true,
  erreur: MESSAGES_SESSION.stockagePlein,
};

export class SessionCollaborateur {
  private etatCourant: EtatCollaborateur = ETAT_COLLABORATEUR_INITIAL;
  private tablesHote: Record<string, unknown> | null = null;
  private rejeuEnCours = false;
  private lecture: Promise<void> | null = null;
  private relire = false;
  private reessai: EtatReessai = REESSAI_INITIAL;
  private readonly ecouteurs = new Set<(etat: EtatCollaborateur) => void>();

  constructor(private readonly d: DependancesSession) {}

  /** Calls `ecouteur` after each change of the state, as `surChangement`; returns the unsubscription. */
  ecouter(ecouteur: (etat: EtatCollaborateur) => void): () => void {
    this.ecouteurs.add(ecouteur);
    return () => {
      this.ecouteurs.delete(ecouteur);
    };
  }

  get etat(): EtatCollaborateur {
    return this.etatCourant;
  }

  private changer(partiel: Partial<EtatCollaborateur>): void {
    // Every tick reports its findings; only a real change may re-render the screens.
    const cles = Object.keys(partiel) as (keyof EtatCollaborateur)[];
    if (cles.every((k) => partiel[k] === this.etatCourant[k])) return;
    this.etatCourant = { ...this.etatCourant, ...partiel };
    this.d.surChangement(this.etatCourant);
    for (const ecouteur of [...this.ecouteurs]) {
      try {
        ecouteur(this.etatCourant);
      } catch {
        // One listener's fault must not keep the others, or the session, from going on.
      }
    }
  }

  private get compteId(): string {
    return this.etatCourant.compte?.id ?? "";
  }

  private maFile(): ChangementEnFile[] {
    return fileDuCompte(lireFile(this.d.local), this.compteId);
  }

  private mesConflits(): ConflitWifi[] {
    return duCompte(lireConflitsGardes(this.d.local), this.compteId).map((c) => ({
      table: c.table,
      id: c.id,
      local: c.local,
      distant: c.distant,
      source: "wifi",
    }));
  }

  /** The queue, refusals and conflicts as stored now, into the state the banner shows. */
  private compterFile(): void {
    const { refus, conflits } = this.etatCourant;
    this.changer({
      enAttente: this.maFile().length,
      refus: memeListe(refus, duCompte(lireRefus(this.d.local), this.compteId)),
      conflits: memeListe(conflits, this.mesConflits()),
    });
  }

  private recalculerTables(): void {
    if (!this.tablesHote) return;
    const tables = tablesDeTravail(this.d.tablesModules, this.tablesHote, this.maFile());
    this.changer({ tables: stabiliser(this.etatCourant.tables, tables) });
  }

  /** The conflicts kept on this device go (back) to the dialog. */
  proposerConflits(): void {
    const conflits = this.mesConflits();
    if (conflits.length > 0) this.d.surConflits(conflits);
  }

  /** Start of the page: a token kept by this tab reopens the session, else the join screen. */
  async restaurer(): Promise<void> {
    const token = lireCle(this.d.session, CLE_JETON);
    if (!token) return;
    const r = await this.d.api.snapshot(token);
    const compte = r.ok && r.corps ? lireCompte(r.corps.compte) : null;
    if (!compte || !r.corps) {
      ecrireCle(this.d.session, CLE_JETON, null);
      this.changer({ message: r.erreur ?? "" });
      return;
    }
    this.changer({ token, compte, message: "" });
    this.prendreSnapshot(r.corps);
    this.proposerConflits();
  }

  /** A sign-in succeeded: the session starts and the snapshot is read. */
  async ouvrir(token: string, compteBrut: unknown, structure: unknown): Promise<void> {
    const compte = lireCompte(compteBrut);
    if (!compte) return;
    ecrireCle(this.d.session, CLE_JETON, token);
    this.tablesHote = null;
    this.reessai = REESSAI_INITIAL;
    this.changer({
      token,
      compte,
      structure: lireStructure(structure),
      tables: {},
      enLigne: true,
      alerte: "",
      message: "",
    });
    this.compterFile();
    await this.rafraichir();
    this.proposerConflits();
  }

  private prendreSnapshot(corps: Corps): void {
    const partiel: { -readonly [K in keyof EtatCollaborateur]?: EtatCollaborateur[K] } = { enLigne: true };
    if (estObjet(corps.structure)) {
      const structure = lireStructure(corps.structure);
      if (JSON.stringify(structure) !== JSON.stringify(this.etatCourant.structure))
        partiel.structure = structure;
    }
    const compte = lireCompte(corps.compte);
    if (compte && JSON.stringify(compte) !== JSON.stringify(this.etatCourant.compte)) partiel.compte = compte;
    this.changer(partiel);
    if (estObjet(corps.tables)) {
      this.tablesHote = corps.tables;
      this.recalculerTables();
    }
    this.compterFile();
  }

  /** Ends the session here: the token, the account and the tables are forgotten; what is stored stays. */
  private terminer(message: string): void {
    ecrireCle(this.d.session, CLE_JETON, null);
    this.tablesHote = null;
    this.reessai = REESSAI_INITIAL;
    this.changer({ ...ETAT_COLLABORATEUR_INITIAL, message });
  }

  /**
   * Reads the snapshot. Reads never overlap: one asked for while another runs waits for it and then
   * reads again, so an older answer can never land after a newer one.
   */
  rafraichir(): Promise<void> {
    if (this.lecture) {
      this.relire = true;
      return this.lecture;
    }
    this.lecture = (async () => {
      do {
        this.relire = false;
        await this.lireSnapshot();
      } while (this.relire);
    })().finally(() => {
      this.lecture = null;
    });
    return this.lecture;
  }

  private async lireSnapshot(): Promise<void> {
    const token = this.etatCourant.token;
    if (!token) return;
    const r = await this.d.api.snapshot(token);
    // A sign-out or another sign-in while the request ran makes its answer stale.
    if (this.etatCourant.token !== token) return;
    if (r.revoque) {
      this.terminer(r.erreur || MESSAGES_SESSION.revoqueeLecture);
      return;
    }
    if (!r.ok || !r.corps) {
      this.changer({ enLigne: false });
      return;
    }
    this.prendreSnapshot(r.corps);
  }

  /** The module screens' mutation sender. */
  envoyer = (m: MutationCollaborateur): Promise<ReponseMutationCollaborateur> => this.envoyerUn(m, true);

  /**
   * Sends changes one after the other, as `envoyer` would, but reads the snapshot once at the end
   * rather than after each of them (a CSV import sends hundreds).
   */
  envoyerLot = async (
    mutations: readonly MutationCollaborateur[],
  ): Promise<ReponseMutationCollaborateur[]> => {
    const reponses: ReponseMutationCollaborateur[] = [];
    for (const m of mutations) reponses.push(await this.envoyerUn(m, false));
    if (reponses.some((r) => r.ok && !r.horsLigne)) await this.rafraichir();
    return reponses;
  };

  private async envoyerUn(m: MutationCollaborateur, relire: boolean): Promise<ReponseMutationCollaborateur> {
    const { token, compte } = this.etatCourant;
    if (!token || !compte) return { ok: false, message: MESSAGES_SESSION.inactive };
    const change: ChangementEnFile =
      m.type === "upsert"
        ? {
            op_uuid: texte(m.record.op_uuid) || this.d.uuid(),
            type: "upsert",
            table: m.table,
            record: m.record,
            base_version: m.base_version,
            cree_le: this.d.maintenant().toISOString(),
            compte_id: compte.id,
          }
        : {
            op_uuid: this.d.uuid(),
            type: "delete",
            table: m.table,
            id: m.id,
            cree_le: this.d.maintenant().toISOString(),
            compte_id: compte.id,
          };
    // Older changes of this account go first, so that a new edit never overtakes a queued one. While
    // the retry delay runs, the host is not asked again (a CSV import would ask once per line).
    if (this.maFile().length > 0 && peutEssayer(this.reessai, this.d.maintenant().getTime())) {
      await this.rejouer();
    }
    // The replay may have ended the session: say why.
    if (this.etatCourant.token !== token) {
      return { ok: false, message: this.etatCourant.message || MESSAGES_SESSION.inactive };
    }
    // Behind changes still waiting, this one waits too.
    if (this.maFile().length > 0) {
      const { enLigne, alerte } = this.etatCourant;
      return this.mettreEnFile(
        change,
        !enLigne
          ? MESSAGES_SESSION.horsLigne
          : alerte
            ? `${MESSAGE_GARDEE} ${alerte}`
            : MESSAGES_SESSION.derriere,
      );
    }
    const issue = classerReponseEcriture(await this.d.api.ecrire(token, corpsMutation(change, false)));
    switch (issue.genre) {
      case "session":
        this.terminer(issue.erreur || MESSAGES_SESSION.revoqueeEcriture);
        return { ok: false, message: this.etatCourant.message };
      case "reessayer":
        this.echec(issue);
        return this.mettreEnFile(change, messageReessai(issue));
      case "conflit":
        if (m.type === "upsert") {
          // Shown even if the device cannot keep it: the edit is still in the user's hands.
          const conflit = this.noterConflit(change, issue.current);
          if (conflit) this.d.surConflits([conflit.item]);
          this.compterFile();
          return { ok: false, conflit: true, message: MESSAGES_SESSION.conflit };
        }
        return { ok: false, message: issue.erreur };
      case "refusee":
        return { ok: false, message: issue.erreur || MESSAGES_SESSION.refus };
      case "livree": {
        this.reussite();
        if (relire) await this.rafraichir();
        const stocke = issue.corps.record;
        return {
          ok: true,
          record: estObjet(stocke) ? (stocke as Fiche) : m.type === "upsert" ? m.record : undefined,
        };
      }
    }
  }

  private reussite(): void {
    this.reessai = REESSAI_INITIAL;
    this.changer({ enLigne: true, alerte: "" });
  }

  /** Not delivered this time: the next automatic attempt waits a little longer. */
  private echec(
    issue: { readonly joignable: boolean; readonly erreur: string },
    alerte = alerteHote(issue.erreur),
  ): void {
    this.reessai = apresEchec(this.reessai, this.d.maintenant().getTime(), this.d.alea?.() ?? 0);
    this.changer(issue.joignable ? { enLigne: true, alerte } : { enLigne: false, alerte: "" });
  }

  /** Keeps a change that could not be delivered now: `message` tells the user so, unless it cannot be kept. */
  private mettreEnFile(change: ChangementEnFile, message: string): ReponseMutationCollaborateur {
    const file = lireFile(this.d.local);
    if (file.length >= TAILLE_MAX_FILE) return { ok: false, message: MESSAGES_SESSION.filePleine };
    if (!ecrireFile(this.d.local, ajouterALaFile(file, change))) {
      return { ok: false, message: MESSAGES_SESSION.stockagePlein };
    }
    const tables: Record<string, readonly Fiche[]> = { ...this.etatCourant.tables };
    const liste = tables[change.table];
    if (liste) tables[change.table] = appliquerChangement(liste, change);
    this.changer({ tables });
    this.compterFile();
    return { ok: true, horsLigne: true, record: change.record, message };
  }

  /** Kept with the account's other conflicts until the user settles it; `garde` false when storage refused it. */
  private noterConflit(
    c: ChangementEnFile,
    current: Corps,
  ): { readonly item: ConflitWifi; readonly garde: boolean } | null {
    if (c.type !== "upsert" || !c.record) return null;
    const item: ConflitWifi = {
      table: c.table,
      id: c.record.id,
      local: c.record,
      distant: current,
      source: "wifi",
    };
    const conflit = { ...item, compte_id: c.compte_id, garde_le: this.d.maintenant().toISOString() };
    const garde = ecrireConflitsGardes(
      this.d.local,
      garderConflit(lireConflitsGardes(this.d.local), conflit),
    );
    return { item, garde };
  }

  private noterRefus(c: ChangementEnFile, statut: number, erreur: string): boolean {
    const liste = ajouterRefus(lireRefus(this.d.local), c, statut, erreur, this.d.maintenant().toISOString());
    return ecrireRefus(this.d.local, liste);
  }

  /**
   * Sends this account's queued changes, oldest first, until one is not delivered. A change leaves
   * the queue once the host stored it, refused it for good (then it is listed with the host's reason)
   * or met a newer version (then the conflict is kept for the user); anything else keeps it, and the
   * changes after it, in place. Replays never overlap.
   */
  async rejouer(): Promise<void> {
    const { token, compte } = this.etatCourant;
    if (!token || !compte || this.rejeuEnCours) return;
    this.rejeuEnCours = true;
    const traites = new Set<string>();
    const conflits: ConflitWifi[] = [];
    let arret: IssueEcriture | null = null;
    let livrees = 0;
    try {
      for (const c of this.maFile()) {
        const issue = classerReponseEcriture(await this.d.api.ecrire(token, corpsMutation(c, false)));
        if (issue.genre === "session" || issue.genre === "reessayer") {
          arret = issue;
          break;
        }
        if (issue.genre === "refusee" || (issue.genre === "conflit" && c.type !== "upsert")) {
          const statut = issue.genre === "refusee" ? issue.statut : 409;
          // What cannot be recorded is not dropped: it stays first and is sent again later.
          if (!this.noterRefus(c, statut, issue.erreur)) {
            arret = STOCKAGE_PLEIN;
            break;
          }
        } else if (issue.genre === "conflit") {
          const conflit = this.noterConflit(c, issue.current);
          // A conflict the device cannot keep leaves its change queued: it meets the conflict again later.
          if (!conflit?.garde) {
            arret = STOCKAGE_PLEIN;
            break;
          }
          conflits.push(conflit.item);
        } else {
          livrees += 1;
        }
        traites.add(c.op_uuid);
      }
      // Read again: a change queued while this ran must stay.
      if (traites.size > 0) ecrireFile(this.d.local, retirerDeLaFile(lireFile(this.d.local), traites));
    } finally {
      this.rejeuEnCours = false;
    }
    if (arret?.genre === "session") {
      this.terminer(arret.erreur || MESSAGES_SESSION.revoqueeRejeu);
      return;
    }
    if (conflits.length > 0) this.d.surConflits(conflits);
    if (livrees > 0 || traites.size > 0) this.reussite();
    if (arret?.genre === "reessayer") {
      this.echec(arret, arret === STOCKAGE_PLEIN ? arret.erreur : undefined);
    }
    this.compterFile();
    if (arret === null) await this.rafraichir();
  }

  /**
   * The 4-second tick: replay when changes wait (no sooner than the retry delay allows), otherwise
   * read the snapshot. The "Synchroniser" button does not wait, and brings postponed conflicts back.
   */
  async synchroniser(manuel = false): Promise<void> {
    if (this.maFile().length > 0) {
      if (manuel || peutEssayer(this.reessai, this.d.maintenant().getTime())) await this.rejouer();
    } else {
      await this.rafraichir();
    }
    if (manuel) this.proposerConflits();
  }

  /** The user has read these refusals (all of them when no `op_uuid` is given). */
  effacerRefus(opUuid?: string): void {
    const id = this.compteId;
    const garder = (r: RefusEnregistre) =>
      r.compte_id !== id || (opUuid !== undefined && r.op_uuid !== opUuid);
    ecrireRefus(this.d.local, lireRefus(this.d.local).filter(garder));
    this.compterFile();
  }

  /**
   * The conflict dialog's choice for a "wifi" conflict. The kept conflict and this account's queued
   * edits of the record go once the choice is stored or queued; a refusal is thrown so the item stays.
   */
  resoudre = async (conflit: Omit<ConflitWifi, "source">, choix: "local" | "distant"): Promise<void> => {
    const { token, compte } = this.etatCourant;
    if (!token || !compte) throw new Error(MESSAGES_SESSION.inactive);
    // `garder`: the choice itself, when it waits in the queue.
    const regler = (garder = ""): void => {
      ecrireFile(
        this.d.local,
        retirerFiche(lireFile(this.d.local), compte.id, conflit.table, conflit.id, garder),
      );
      ecrireConflitsGardes(
        this.d.local,
        retirerConflit(lireConflitsGardes(this.d.local), compte.id, conflit.table, conflit.id),
      );
    };
    if (choix === "local") {
      const change: ChangementEnFile = {
        op_uuid: this.d.uuid(),
        type: "upsert",
        table: conflit.table,
        record: { ...conflit.local, id: conflit.id } as Fiche,
        base_version: versionDe(conflit.distant),
        cree_le: this.d.maintenant().toISOString(),
        compte_id: compte.id,
      };
      const issue = classerReponseEcriture(await this.d.api.ecrire(token, corpsMutation(change, true)));
      switch (issue.genre) {
        case "session":
          this.terminer(issue.erreur || MESSAGES_SESSION.revoqueeEcriture);
          return;
        case "reessayer": {
          // The choice waits in the queue: its base is the host's version, so it goes through
          // unless the record changes there again, which makes a new conflict.
          this.echec(issue);
          const r = this.mettreEnFile(change, messageReessai(issue));
          if (!r.ok) throw new Error(r.message);
          regler(change.op_uuid);
          break;
        }
        case "refusee":
        case "conflit":
          throw new Error(issue.erreur || MESSAGES_SESSION.refus);
        case "livree":
          this.reussite();
          regler();
          break;
      }
    } else {
      regler();
    }
    this.compterFile();
    await this.rafraichir();
  };

  /** Sign-out: the stored token goes first, then the host is told, whatever it answers. */
  async deconnecter(message: string): Promise<void> {
    const token = this.etatCourant.token;
    this.terminer(message);
    if (token) await this.d.api.deconnexion(token);
  }
}
