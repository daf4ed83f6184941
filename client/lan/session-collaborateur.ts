// A collaborator device's LAN session: token, account, organisation settings, the working tables
// read from the host with this account's queued changes laid over them, writes, replay, conflicts.
import { lireCompte, type Compte } from "../accounts/compte";
import { ecrireCle, lireCle, type StockageCles } from "../lib/stockage";
import type { Fiche } from "../modules/types";
import { lireStructure, STRUCTURE_DEFAUT, type Structure } from "../settings/profil";
import type { ApiCollaborateur, Corps, ReponseEcriture } from "./api-collaborateur";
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
} as const;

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
  message: "",
};

export interface DependancesSession {
  readonly api: ApiCollaborateur;
  /** Session storage: the token lasts as long as the tab. */
  readonly session: StockageCles | undefined;
  /** Local storage: the offline queue survives restarts. */
  readonly local: StockageCles | undefined;
  readonly tablesModules: readonly string[];
  readonly uuid: () => string;
  readonly maintenant: () => Date;
  readonly surChangement: (etat: EtatCollaborateur) => void;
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

export class SessionCollaborateur {
  private etatCourant: EtatCollaborateur = ETAT_COLLABORATEUR_INITIAL;
  private tablesHote: Record<string, unknown> | null = null;
  private rejeuEnCours = false;
  private lecture: Promise<void> | null = null;
  private relire = false;

  constructor(private readonly d: DependancesSession) {}

  get etat(): EtatCollaborateur {
    return this.etatCourant;
  }

  private changer(partiel: Partial<EtatCollaborateur>): void {
    // Every tick reports its findings; only a real change may re-render the screens.
    const cles = Object.keys(partiel) as (keyof EtatCollaborateur)[];
    if (cles.every((k) => partiel[k] === this.etatCourant[k])) return;
    this.etatCourant = { ...this.etatCourant, ...partiel };
    this.d.surChangement(this.etatCourant);
  }

  private maFile(): ChangementEnFile[] {
    return fileDuCompte(lireFile(this.d.local), this.etatCourant.compte?.id ?? "");
  }

  private compterFile(): void {
    this.changer({ enAttente: this.maFile().length });
  }

  private recalculerTables(): void {
    if (!this.tablesHote) return;
    const tables = tablesDeTravail(this.d.tablesModules, this.tablesHote, this.maFile());
    this.changer({ tables: stabiliser(this.etatCourant.tables, tables) });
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
  }

  /** A sign-in succeeded: the session starts and the snapshot is read. */
  async ouvrir(token: string, compteBrut: unknown, structure: unknown): Promise<void> {
    const compte = lireCompte(compteBrut);
    if (!compte) return;
    ecrireCle(this.d.session, CLE_JETON, token);
    this.tablesHote = null;
    this.changer({
      token,
      compte,
      structure: lireStructure(structure),
      tables: {},
      enLigne: true,
      message: "",
    });
    this.compterFile();
    await this.rafraichir();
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

  /** Ends the session here: the token, the account and the tables are forgotten; the queue stays. */
  private terminer(message: string): void {
    ecrireCle(this.d.session, CLE_JETON, null);
    this.tablesHote = null;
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
    // Older changes of this account go first, so that a new edit never overtakes a queued one.
    if (this.maFile().length > 0) await this.rejouer();
    // The replay may have ended the session: say why.
    if (this.etatCourant.token !== token) {
      return { ok: false, message: this.etatCourant.message || MESSAGES_SESSION.inactive };
    }
    const r: ReponseEcriture =
      this.maFile().length > 0
        ? { ok: false, horsLigne: true }
        : await this.d.api.ecrire(token, corpsMutation(change, false));
    if (r.revoque) {
      const message = r.erreur || MESSAGES_SESSION.revoqueeEcriture;
      this.terminer(message);
      return { ok: false, message };
    }
    if (r.horsLigne) return this.mettreEnFile(change);
    if (r.conflit && m.type === "upsert" && r.current) {
      this.d.surConflits([
        { table: m.table, id: m.record.id, local: m.record, distant: r.current, source: "wifi" },
      ]);
      return { ok: false, conflit: true, message: MESSAGES_SESSION.conflit };
    }
    if (r.ok) {
      this.changer({ enLigne: true });
      if (relire) await this.rafraichir();
      const stocke = r.corps?.record;
      return {
        ok: true,
        record: estObjet(stocke) ? (stocke as Fiche) : m.type === "upsert" ? m.record : undefined,
      };
    }
    return { ok: false, message: r.erreur || MESSAGES_SESSION.refus };
  }

  private mettreEnFile(change: ChangementEnFile): ReponseMutationCollaborateur {
    const file = lireFile(this.d.local);
    if (file.length >= TAILLE_MAX_FILE) {
      this.changer({ enLigne: false });
      return { ok: false, message: MESSAGES_SESSION.filePleine };
    }
    ecrireFile(this.d.local, ajouterALaFile(file, change));
    const tables: Record<string, readonly Fiche[]> = { ...this.etatCourant.tables };
    const liste = tables[change.table];
    if (liste) tables[change.table] = appliquerChangement(liste, change);
    this.changer({ enLigne: false, tables });
    this.compterFile();
    return { ok: true, horsLigne: true, record: change.record, message: MESSAGES_SESSION.horsLigne };
  }

  /**
   * Sends this account's queued changes, oldest first, until one is not delivered. Role refusals
   * and invalid changes are dropped; conflicts go to the dialog. Ticks never overlap here.
   */
  async rejouer(): Promise<void> {
    const { token, compte } = this.etatCourant;
    if (!token || !compte || this.rejeuEnCours) return;
    this.rejeuEnCours = true;
    const traites = new Set<string>();
    const conflits: ConflitWifi[] = [];
    let fin: "revoque" | "horsLigne" | null = null;
    let erreur = "";
    try {
      for (const c of this.maFile()) {
        const r = await this.d.api.ecrire(token, corpsMutation(c, false));
        if (r.revoque) {
          fin = "revoque";
          erreur = r.erreur ?? "";
          break;
        }
        if (r.horsLigne) {
          fin = "horsLigne";
          break;
        }
        if (r.conflit && c.type === "upsert" && c.record && r.current) {
          conflits.push({
            table: c.table,
            id: c.record.id,
            local: c.record,
            distant: r.current,
            source: "wifi",
          });
        }
        traites.add(c.op_uuid);
      }
      // Read again: a change queued while this ran must stay.
      if (traites.size > 0) ecrireFile(this.d.local, retirerDeLaFile(lireFile(this.d.local), traites));
    } finally {
      this.rejeuEnCours = false;
    }
    if (conflits.length > 0) this.d.surConflits(conflits);
    if (fin === "revoque") {
      this.terminer(erreur || MESSAGES_SESSION.revoqueeRejeu);
      return;
    }
    this.compterFile();
    if (fin === "horsLigne") {
      this.changer({ enLigne: false });
      return;
    }
    if (this.maFile().length === 0) await this.rafraichir();
  }

  /** The 4-second tick and the "Synchroniser" button. */
  async synchroniser(): Promise<void> {
    if (this.maFile().length > 0) await this.rejouer();
    else await this.rafraichir();
  }

  /** The conflict dialog's choice for a "wifi" conflict; throws the host's refusal so the item stays. */
  resoudre = async (conflit: Omit<ConflitWifi, "source">, choix: "local" | "distant"): Promise<void> => {
    const { token, compte } = this.etatCourant;
    if (!token || !compte) throw new Error(MESSAGES_SESSION.inactive);
    ecrireFile(this.d.local, retirerFiche(lireFile(this.d.local), compte.id, conflit.table, conflit.id));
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
      const r = await this.d.api.ecrire(token, corpsMutation(change, true));
      if (r.revoque) {
        this.terminer(r.erreur || MESSAGES_SESSION.revoqueeEcriture);
        return;
      }
      // Offline, the choice waits in the queue: its base is the host's version, so it goes through.
      if (r.horsLigne) this.mettreEnFile(change);
      else if (!r.ok) throw new Error(r.erreur || MESSAGES_SESSION.refus);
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
