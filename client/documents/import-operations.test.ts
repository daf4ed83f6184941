import { describe, expect, it } from "vitest";
import { MODULE_CONSULTATIONS as M } from "../modules/consultations-prenatales";
import type { Valeurs } from "../modules/types";
import { operationsDocuments } from "./actions";
import { texteCsv } from "./csv";

const PROFIL = { nomOrganisme: "Maternité Espoir", devise: "FCFA" };
const fichier = (texte: string) => new Blob([texte], { type: "text/csv" });
const lignes = (n: number) =>
  texteCsv(
    M,
    Array.from({ length: n }, (_, i) => ({
      numero_cpn: `CPN-${i}`,
      etablissement: "CSI",
      montant_attendu: 100,
    })),
  );

describe("CSV import operations", () => {
  it("refuses a reader before reading the file", async () => {
    const op = operationsDocuments({ module: M, profil: PROFIL, identifiant: "l", peutEcrire: false });
    const illisible = { size: 10, arrayBuffer: () => Promise.reject(new Error("lu")) } as unknown as Blob;
    expect(await op.preparerImportCsv(illisible, [])).toEqual({
      ok: false,
      message: "Rôle Lecteur : import CSV refusé.",
    });
  });

  it("refuses a file above 20 MB before reading it", async () => {
    const op = operationsDocuments({ module: M, profil: PROFIL, identifiant: "m", peutEcrire: true });
    const gros = {
      size: 20 * 1024 * 1024 + 1,
      arrayBuffer: () => Promise.reject(new Error("lu")),
    } as unknown as Blob;
    expect(await op.preparerImportCsv(gros, [])).toEqual({
      ok: false,
      message: "Ce fichier CSV dépasse 20 Mo : découpez-le en plusieurs fichiers avant de l'importer.",
    });
  });

  it("towards the principal device: small batches, refused lines not counted, present numbers left out", async () => {
    const envoyes: Valeurs[][] = [];
    let signaux = 0;
    const op = operationsDocuments({
      module: M,
      profil: PROFIL,
      identifiant: "awa",
      peutEcrire: true,
      onDonneesModifiees: () => (signaux += 1),
      enregistrementParRequete: true,
      enregistrer: async (_table, liste) => {
        envoyes.push([...liste]);
        return liste.map((v) => ({ ok: v.numero_cpn !== "CPN-7" }));
      },
    });
    const p = await op.preparerImportCsv(fichier(lignes(60)), [
      { numero_cpn: "CPN-0" },
      { numero_cpn: "CPN-1" },
    ]);
    if (!p.ok) throw new Error(p.message);
    expect([p.encodage, p.apercu.lignes.length, p.apercu.doublons]).toEqual(["UTF-8", 60, 2]);
    const progres: number[] = [];
    const r = await op.importerCsv(p.apercu, { sansDoublons: true, onProgression: (n) => progres.push(n) });
    expect(r).toEqual({
      ok: true,
      importees: 57,
      message:
        "57 ligne(s) importée(s) depuis le fichier CSV. 2 ligne(s) déjà présente(s) dans le module laissée(s) de côté.",
    });
    expect(envoyes[0]).toHaveLength(20);
    expect(envoyes.flat().map((v) => v.numero_cpn)).toEqual(
      Array.from({ length: 58 }, (_, i) => `CPN-${i + 2}`),
    );
    expect(progres.at(-1)).toBe(58);
    expect(signaux).toBe(1);
  });
});
