import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { supprimerBase } from "../db/schema";
import { ecrireObjets } from "../db/stores";
import type { Depot } from "../depot/depot";
import { fichesDuSuivi } from "../grossesse/suivi";
import type { ApiCollaborateur, Corps, ReponseBrute, ReponseSnapshot } from "../lan/api-collaborateur";
import { SessionCollaborateur } from "../lan/session-collaborateur";
import type { StockageCles } from "../lib/stockage";
import { TABLES_MODULES } from "../modules/modules";
import { ficheEssai } from "../db/fiche-essai";
import type { Fiche } from "../modules/types";
import { compterFiches } from "./compteurs";
import { depotDeLAppareil } from "./depot-appareil";

const CPN = "consultations_prenatales_ovl";
const ctx = { utilisateur: "awa", formation: false };

function memoire(): StockageCles {
  const donnees = new Map<string, string>();
  return {
    getItem: (c) => donnees.get(c) ?? null,
    setItem: (c, v) => void donnees.set(c, v),
    removeItem: (c) => void donnees.delete(c),
  };
}

/** The principal device as the phone sees it: it stores what it is sent and versions it. */
class Hote implements ApiCollaborateur {
  constructor(public tables: Record<string, Fiche[]> = {}) {}
  rejoindre = async (): Promise<Corps> => ({});
  sel = async (): Promise<Corps> => ({});
  connexion = async (): Promise<Corps> => ({});
  deconnexion = async (): Promise<void> => undefined;
  async snapshot(): Promise<ReponseSnapshot> {
    const compte = { id: "c-awa", identifiant: "awa", role: "gestionnaire", actif: true };
    return { ok: true, corps: { ok: true, compte, structure: {}, tables: structuredClone(this.tables) } };
  }
  async ecrire(_token: string, corps: Corps): Promise<ReponseBrute> {
    const nom = String(corps.table);
    const table = (this.tables[nom] ??= []);
    if (corps.type === "delete") {
      this.tables[nom] = table.filter((f) => f.id !== corps.id);
      return { statut: 200, corps: { ok: true } };
    }
    const record = corps.record as Fiche;
    const i = table.findIndex((f) => f.id === record.id);
    const stocke = { ...record, version_enregistrement: Number(corps.base_version) + 1 };
    if (i >= 0) table[i] = stocke;
    else table.push(stocke);
    return { statut: 200, corps: { ok: true, record: stocke } };
  }
}

/** The records port as the application chooses it on each device. */
async function appareil(collaborateur: boolean, tablesHote: Record<string, Fiche[]> = {}) {
  const hote = new Hote(tablesHote);
  let n = 0;
  const session = new SessionCollaborateur({
    api: hote,
    session: memoire(),
    local: memoire(),
    tablesModules: TABLES_MODULES,
    uuid: () => `uuid-${++n}`,
    maintenant: () => new Date(),
    surChangement: () => undefined,
    surConflits: () => undefined,
  });
  if (collaborateur) await session.ouvrir("jeton", { id: "c-awa", identifiant: "awa" }, {});
  return { depot: depotDeLAppareil(collaborateur, session), hote };
}

const numeros = async (depot: Depot, formation = false): Promise<unknown[]> =>
  (await depot.lire(CPN, formation)).map((f) => f.numero_cpn).sort();

beforeEach(async () => {
  await supprimerBase();
});

describe("the same records on either device", () => {
  it.each([
    ["principal device", false],
    ["collaborator device", true],
  ])("%s: save, edit, create a list, delete, watch, count", async (_, collaborateur) => {
    const { depot, hote } = await appareil(collaborateur);
    let changements = 0;
    const arreter = depot.surveiller([CPN], false, () => (changements += 1));

    const cree = await depot.enregistrer(ctx, CPN, { numero_cpn: "A" }, null);
    expect(cree).toMatchObject({ ok: true, fiche: { numero_cpn: "A", version_enregistrement: 1 } });
    const premiere = cree.fiche!;
    expect(await numeros(depot)).toEqual(["A"]);

    const modifiee = await depot.enregistrer(
      ctx,
      CPN,
      { id: premiere.id, numero_cpn: "B" },
      1,
      String(premiere.cree_le),
    );
    expect(modifiee).toMatchObject({ ok: true, fiche: { id: premiere.id, version_enregistrement: 2 } });
    expect(await depot.lire(CPN, false)).toEqual([
      expect.objectContaining({ id: premiere.id, numero_cpn: "B", cree_le: premiere.cree_le }),
    ]);

    const lot = await depot.creer(ctx, CPN, [{ numero_cpn: "C" }, { numero_cpn: "D" }]);
    expect(lot.map((r) => r.ok)).toEqual([true, true]);
    expect(await depot.supprimer(ctx, CPN, [premiere.id])).toEqual({ ok: true });
    expect(await numeros(depot)).toEqual(["C", "D"]);
    expect((await depot.lireTables(false))[CPN]?.length).toBe(2);
    expect(await compterFiches(depot)).toMatchObject({ module1: 2 });
    await vi.waitFor(() => expect(changements).toBeGreaterThan(0));
    arreter();

    // Training records stay on this device, in their own mode, whichever device it is.
    const essai = await depot.enregistrer({ ...ctx, formation: true }, CPN, { numero_cpn: "T" }, null);
    expect(essai).toMatchObject({ ok: true, fiche: { est_formation: true } });
    expect(await numeros(depot, true)).toEqual(["T"]);
    expect(await numeros(depot)).toEqual(["C", "D"]);
    if (collaborateur) expect(hote.tables[CPN]?.map((f) => f.numero_cpn).sort()).toEqual(["C", "D"]);
    expect(depot.ecritureParRequete(false)).toBe(collaborateur);
    expect(depot.ecritureParRequete(true)).toBe(false);
    expect(depot.chargerExemples !== undefined).toBe(!collaborateur);
  });
});

const fiche = ficheEssai;

describe("what the pregnancy card reads", () => {
  it.each<[string, Fiche[], boolean, boolean, string[]]>([
    ["examples only: the examples", [fiche("e", {}, { est_exemple: true })], false, false, ["e"]],
    [
      "a real record hides the examples",
      [fiche("e", {}, { est_exemple: true }), fiche("r", {})],
      false,
      false,
      ["r"],
    ],
    [
      "training records stay out of the real mode",
      [fiche("t", {}, { est_formation: true }), fiche("e", {}, { est_exemple: true })],
      false,
      false,
      ["e"],
    ],
    [
      "training mode reads only training records",
      [fiche("t", {}, { est_formation: true }), fiche("r", {})],
      true,
      false,
      ["t"],
    ],
    [
      "a snapshot never holds training records",
      [fiche("t", {}, { est_formation: true }), fiche("r", {})],
      false,
      true,
      ["r"],
    ],
  ])("%s", async (_, fiches, formation, snapshot, ids) => {
    // The snapshot's records are the host's; the principal device's are its own.
    const { depot } = await appareil(snapshot, snapshot ? { [CPN]: fiches } : {});
    if (!snapshot) await ecrireObjets(CPN, fiches);
    const lues = (await depot.lireTables(formation))[CPN] ?? [];
    expect(fichesDuSuivi(lues).map((f) => f.id)).toEqual(ids);
  });
});
