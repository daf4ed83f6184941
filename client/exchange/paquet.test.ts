import { describe, expect, it } from "vitest";
import {
  construirePaquet,
  fusionnerEnregistrements,
  lignesConflit,
  lireMarqueurs,
  lirePaquet,
  memeContenu,
  messageConflitResolu,
  messageImportPaquet,
  nomFichierPaquet,
  serialiserPaquet,
  titreConflits,
  type Conflit,
  type Enregistrement,
} from "./paquet";

const CPN = "consultations_prenatales_ovl";

const fiche = (id: string, version: number, plus: Record<string, unknown> = {}): Enregistrement => ({
  id,
  op_uuid: `op-${id}-${version}`,
  version_enregistrement: version,
  cree_le: "2026-01-01T00:00:00.000Z",
  modifie_le: `2026-01-0${version}T00:00:00.000Z`,
  est_exemple: false,
  est_formation: false,
  etablissement: "CSI Poto-Poto",
  ...plus,
});

describe("package file", () => {
  it("names the file with the lower-cased prefix and the instant", () => {
    expect(nomFichierPaquet(1765640000123)).toBe("sync-ovl-1765640000123.json");
  });

  it("writes the members in order, every module, no training record, markers as stored", () => {
    const marqueurs = [{ table: CPN, id: "z", deleted_at: "2026-01-02T00:00:00.000Z", deleted_by: "ana" }];
    const paquet = construirePaquet(
      "OVL-1A2B3C4D",
      {
        [CPN]: [fiche("a", 1), fiche("f", 1, { est_formation: true }), fiche("e", 1, { est_exemple: true })],
      },
      marqueurs,
      Date.parse("2026-03-04T05:06:07.089Z"),
    );
    expect(Object.keys(paquet)).toEqual([
      "version_format",
      "appareil_emetteur",
      "genere_le",
      "tables",
      "tombstones",
    ]);
    expect(paquet.genere_le).toBe("2026-03-04T05:06:07.089Z");
    expect(Object.keys(paquet.tables)).toEqual([
      "consultations_prenatales_ovl",
      "examens_echographies_ovl",
      "soins_alertes_prenatales_ovl",
      "valise_maternite_bebe_ovl",
      "budget_maternite_contacts_ovl",
    ]);
    expect(paquet.tables[CPN]?.map((f) => f.id)).toEqual(["a", "e"]);
    expect(paquet.tombstones).toEqual(marqueurs);
    expect(serialiserPaquet(paquet)).toMatch(
      /^\{\n {2}"version_format": 1,\n {2}"appareil_emetteur": "OVL-1A2B3C4D",/,
    );
  });

  it.each([
    ["not an object", 42],
    ["null", null],
    ["a record without id", { tables: { [CPN]: [{ etablissement: "x" }] } }],
    ["a record that is not an object", { tables: { [CPN]: ["x"] } }],
    ["a record whose id is a number", { tables: { [CPN]: [fiche("a", 1), { ...fiche("b", 1), id: 2 }] } }],
    ["tables given as an array", { tables: [], tombstones: [{ table: CPN, id: "a" }] }],
    ["no tables at all", { tombstones: [{ table: CPN, id: "a" }] }],
    ["markers that are not a list", { tables: {}, tombstones: { table: CPN, id: "a" } }],
  ])("refuses %s as a whole", (_, valeur) => {
    expect(() => lirePaquet(valeur)).toThrow("Fichier de synchronisation invalide.");
  });

  it("skips module members that are not arrays and keeps odd markers for the list", () => {
    const lu = lirePaquet({
      tables: { [CPN]: [fiche("a", 1)], examens_echographies_ovl: "rien", autre: [fiche("b", 1)] },
      tombstones: [{ table: "autre", id: "q" }, { table: CPN }, 7],
    });
    expect(lu.tables.map((t) => t.table)).toEqual([CPN]);
    expect(lu.tombstones).toEqual([
      { table: "autre", id: "q", deleted_at: "", deleted_by: "" },
      { table: CPN, id: "", deleted_at: "", deleted_by: "" },
    ]);
    expect(lireMarqueurs(undefined)).toEqual([]);
  });
});

describe("fusionnerEnregistrements", () => {
  const locales = [fiche("a", 3), fiche("b", 4), fiche("c", 2), fiche("d", 2), fiche("e", 5)];
  it.each([
    ["absent locally: added", fiche("n", 1), "ajoutes"],
    ["3 locally, 4 incoming: replaced", fiche("a", 4, { etablissement: "Autre" }), "remplaces"],
    ["4 locally, 3 incoming: ignored", fiche("b", 3, { etablissement: "Autre" }), null],
    [
      "equal, only modifie_le and op_uuid differ: ignored",
      { ...fiche("c", 2), op_uuid: "x", modifie_le: "y" },
      null,
    ],
    ["equal, one field differs: conflict", fiche("c", 2, { etablissement: "Autre" }), "conflits"],
    [
      "equal, only cree_le differs: conflict",
      fiche("c", 2, { cree_le: "2025-01-01T00:00:00.000Z" }),
      "conflits",
    ],
    ["equal, only est_exemple differs: conflict", fiche("d", 2, { est_exemple: true }), "conflits"],
    ["equal, a field on one side only: conflict", fiche("e", 5, { note: "" }), "conflits"],
  ] as const)("%s", (_, entrante, attendu) => {
    const r = fusionnerEnregistrements(locales, [entrante], CPN);
    for (const cle of ["ajoutes", "remplaces", "conflits"] as const) {
      expect(r[cle]).toHaveLength(cle === attendu ? 1 : 0);
    }
    if (attendu === "remplaces") expect(r.remplaces[0]).toBe(entrante);
    if (attendu === "conflits") {
      expect(r.conflits[0]).toEqual({
        table: CPN,
        id: entrante.id,
        local: locales.find((f) => f.id === entrante.id),
        distant: entrante,
        source: "paquet",
      });
    }
  });

  it("treats a device's own export as nothing new, and keeps package order in the results", () => {
    expect(fusionnerEnregistrements(locales, locales, CPN)).toEqual({
      ajoutes: [],
      remplaces: [],
      conflits: [],
    });
    const r = fusionnerEnregistrements([], [fiche("z", 1), fiche("y", 1)], CPN);
    expect(r.ajoutes.map((f) => f.id)).toEqual(["z", "y"]);
  });

  it("compares nested values by content", () => {
    expect(memeContenu({ id: "a", l: [1, { x: 2 }] }, { id: "a", l: [1, { x: 2 }] })).toBe(true);
    expect(memeContenu({ id: "a", l: [1, { x: 2 }] }, { id: "a", l: [1, { x: 3 }] })).toBe(false);
  });
});

describe("conflict dialog content", () => {
  const conflit: Conflit = {
    table: CPN,
    id: "0123456789abcdef",
    local: { ...fiche("0123456789abcdef", 5), praticien: "Dr A", montant_attendu: 5000 },
    distant: { ...fiche("0123456789abcdef", 5), praticien: "Dr B", montant_attendu: 5000, note_libre: null },
    source: "paquet",
  };

  it("lists local fields then distant-only ones, with labels, dashes and highlighted differences", () => {
    expect(lignesConflit(conflit)).toEqual([
      {
        cle: "etablissement",
        libelle: "Maternité / Centre",
        local: "CSI Poto-Poto",
        distant: "CSI Poto-Poto",
        differente: false,
      },
      { cle: "praticien", libelle: "Sage-femme / Médecin", local: "Dr A", distant: "Dr B", differente: true },
      { cle: "montant_attendu", libelle: "Frais prévus", local: "5000", distant: "5000", differente: false },
      { cle: "note_libre", libelle: "note_libre", local: "—", distant: "—", differente: false },
    ]);
  });

  it("shows no highlighted row when only bookkeeping members differ", () => {
    const c = { ...conflit, distant: { ...conflit.local, est_exemple: true } };
    expect(lignesConflit(c).some((l) => l.differente)).toBe(false);
  });

  it.each([
    [1, "Conflit de synchronisation (1 restant)"],
    [3, "Conflit de synchronisation (3 restants)"],
  ])("title for %i", (n, titre) => expect(titreConflits(n)).toBe(titre));

  it("words the messages", () => {
    expect(messageConflitResolu("0123456789abcdef", "local")).toBe(
      "Conflit résolu sur 0123456789 (version locale conservée).",
    );
    expect(messageConflitResolu("abc", "distant")).toBe(
      "Conflit résolu sur abc (version distante appliquée).",
    );
    expect(messageImportPaquet({ ajoutes: 2, remplaces: 1, supprimes: 0, conflits: 3 })).toBe(
      "Synchronisation : 2 ajouté(s), 1 mis à jour, 0 supprimé(s), 3 conflit(s) à arbitrer.",
    );
  });
});
