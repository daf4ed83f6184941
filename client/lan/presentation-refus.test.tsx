import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { DialogueRefus } from "./dialogue-refus";
import { dateHeureFr, presenterRefus } from "./presentation-refus";
import type { RefusEnregistre } from "./refus-conflits";

const refus = (r: Partial<RefusEnregistre> = {}): RefusEnregistre => ({
  op_uuid: "op-1",
  compte_id: "c1",
  type: "upsert",
  table: "consultations_prenatales_ovl",
  id: "3f2a9c1e-77aa-4bd0-9e1f-0a1b2c3d4e5f",
  record: {
    id: "3f2a9c1e-77aa-4bd0-9e1f-0a1b2c3d4e5f",
    mois_grossesse: "Mois 3 (T1)",
    etablissement: "Poste de santé Médina",
    praticien: "",
    montant_attendu: 10000,
    montant_verse: 4000,
  } as unknown as RefusEnregistre["record"],
  statut: 403,
  erreur: "Rôle Lecteur : accès strictement en lecture seule.",
  cree_le: new Date(2026, 11, 13, 9, 5).toISOString(),
  refuse_le: new Date(2026, 11, 13, 10, 40).toISOString(),
  ...r,
});

describe("a refused change as the phone lists it", () => {
  it("names the module, the action, the record, when, why and what was entered", () => {
    expect(presenterRefus(refus())).toEqual({
      cle: "op-1",
      titre: "Consultations CPN · Création ou modification · Fiche 3f2a9c1e-77a",
      motif: "Rôle Lecteur : accès strictement en lecture seule.",
      quand: "Faite le 13/12/2026 à 09:05 · refusée le 13/12/2026 à 10:40",
      valeurs: [
        { libelle: "Mois suivi", valeur: "Mois 3 (T1)" },
        { libelle: "Maternité / Centre", valeur: "Poste de santé Médina" },
        { libelle: "Frais prévus", valeur: "10000" },
        { libelle: "Montant payé", valeur: "4000" },
      ],
    });
  });

  it.each([
    [
      { type: "delete" as const, record: undefined, table: "autre", cree_le: "", erreur: "" },
      "autre · Suppression",
      "Refusée le 13/12/2026 à 10:40",
      "Refusée par l'appareil maître.",
    ],
    [
      { refuse_le: "pas une date" },
      "Création ou modification",
      "Faite le 13/12/2026 à 09:05",
      "Rôle Lecteur : accès strictement en lecture seule.",
    ],
  ])("copes with what is missing (%#)", (r, titre, quand, motif) => {
    const p = presenterRefus(refus(r));
    expect(p.titre).toContain(titre);
    expect([p.quand, p.motif]).toEqual([quand, motif]);
  });

  it("reads no date from an empty or broken text", () => {
    expect([dateHeureFr(""), dateHeureFr("hier")]).toEqual(["", ""]);
  });

  it("offers to clear one refusal or all of them", () => {
    const html = renderToStaticMarkup(
      <DialogueRefus
        refus={[refus(), refus({ op_uuid: "op-2" })]}
        onRetirer={() => {}}
        onFermer={() => {}}
      />,
    );
    expect(html).toContain('aria-label="Modifications refusées par l&#x27;appareil maître"');
    expect(html).toContain("Modifications refusées (2)");
    expect(html.match(/Retirer de la liste/g)).toHaveLength(2);
    expect(html).toContain("Tout retirer");
  });
});
