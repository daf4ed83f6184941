import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { lireInvitationsStockees, remplacerInvitations } from "../accounts/equipe";
import { lireTombstones } from "../db/fiches";
import { lireJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import { etatWifiParDefaut, type MutationsTirees, type ServeurWifi } from "../lib/host/wifi";
import { TABLES_MODULES } from "../modules/modules";
import { STRUCTURE_DEFAUT } from "../settings/profil";
import { creerCycleLan, executerCycleLan } from "./cycle";

const TABLE = TABLES_MODULES[0] as string;

/** Stands for the host: one pull answer, the pushed snapshots kept. */
function hote(tire: Partial<MutationsTirees> & Record<string, unknown>, attente?: Promise<void>) {
  const pousses: string[] = [];
  const serveur: ServeurWifi = {
    demarrer: async () => etatWifiParDefaut(),
    arreter: async () => ({ ok: true }),
    lireEtat: async () => etatWifiParDefaut(),
    pousserSnapshot: async (json) => {
      pousses.push(json);
      return { ok: true, revision: 9 };
    },
    tirerMutations: async () => {
      await attente;
      return {
        mutations: [],
        comptes_maj: [],
        invitations_maj: [],
        sessions: [],
        revision: 0,
        ...tire,
      } as MutationsTirees;
    },
    revoquerSession: async () => ({ ok: true }),
  };
  return { serveur, pousses };
}

beforeEach(() => supprimerBase());

describe("LAN exchange cycle", () => {
  it("writes the collaborators' changes under their names, skips what it cannot write, and pushes", async () => {
    await base()
      .storeModule(TABLE)
      .put({ id: "r-9", op_uuid: "o-0", version_enregistrement: 1 } as never);
    await remplacerInvitations([{ code: "111111", expire_le: "2026-12-13T09:45:00.000Z" }]);
    const { serveur, pousses } = hote({
      mutations: [
        {
          type: "upsert",
          table: TABLE,
          op_uuid: "o-1",
          record: { id: "r-1", op_uuid: "o-1" },
          utilisateur: "fatou.n",
        },
        { type: "upsert", table: "comptes", op_uuid: "o-2", record: { id: "pirate", role: "proprietaire" } },
        { type: "delete", table: "table_inconnue", id: "x" },
        { type: "autre", table: TABLE },
        "pas un objet",
        { type: "delete", table: TABLE, op_uuid: "o-3", id: "r-9" },
      ],
      comptes_maj: null as never,
      invitations_maj: [],
      sessions: [{ token: "t" }],
      revision: 7,
    });
    const r = await executerCycleLan(serveur, STRUCTURE_DEFAUT);
    expect(r).toEqual({
      fichesEcrites: 2,
      comptes: null,
      invitations: [],
      sessions: [{ token: "t" }],
      revision: 7,
    });
    expect((await base().storeModule(TABLE).toArray()).map((f) => [f.id, f.version_enregistrement])).toEqual([
      ["r-1", 1],
    ]);
    expect(await base().comptes.count()).toBe(0);
    expect(await lireTombstones()).toMatchObject([{ table: TABLE, id: "r-9", deleted_by: "collab_wifi" }]);
    expect((await lireJournal()).map((e) => [e.utilisateur, e.action])).toEqual([
      ["fatou.n", "CREATION"],
      ["collab_wifi", "SUPPRESSION_GROUPEE"],
    ]);
    // An empty list from the host still replaces the stored invitations.
    expect(await lireInvitationsStockees()).toEqual([]);
    expect(JSON.parse(pousses[0] ?? "{}").tables[TABLE]).toHaveLength(1);
  });

  it("stores the accounts a collaborator changed on the host", async () => {
    const compte = { id: "c-1", identifiant: "fatou.n", sel_hex: "aa", pin_hash_hex: "bb", actif: true };
    const { serveur } = hote({
      comptes_maj: [{ ...compte, premier_acces: false }],
      invitations_maj: null as never,
    });
    const r = await executerCycleLan(serveur, STRUCTURE_DEFAUT);
    expect(r.comptes).toMatchObject([{ id: "c-1", premier_acces: false }]);
    expect(r.invitations).toBeNull();
  });

  it("never runs twice at once, and a failing run ends quietly", async () => {
    let liberer = () => {};
    const attente = new Promise<void>((ok) => (liberer = ok));
    const { serveur, pousses } = hote({}, attente);
    const cycle = creerCycleLan(serveur, () => STRUCTURE_DEFAUT);
    const premier = cycle();
    expect(await cycle()).toBeNull();
    liberer();
    expect(await premier).not.toBeNull();
    expect(pousses).toHaveLength(1);
    const enPanne = creerCycleLan(
      { ...serveur, tirerMutations: () => Promise.reject("hôte absent") },
      () => STRUCTURE_DEFAUT,
    );
    expect(await enPanne()).toBeNull();
  });
});
