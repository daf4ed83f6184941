import { describe, expect, it } from "vitest";
import { moduleParId } from "../../modules/modules";
import type { DefinitionModule } from "../../modules/types";
import {
  colonnesListeTelephone,
  colonnesTelephone,
  disposerFormulaire,
  largeurEstimee,
  libelleCourt,
  pourcentagesRangee,
  presenterChamp,
  profilLargeur,
  type ChampPresente,
} from "./libelles";

const champ = (module: string, cle: string): ChampPresente => {
  const c = moduleParId(module).champs.find((f) => f.cle === cle);
  if (!c) throw new Error(`${module}.${cle}`);
  return c;
};

describe("field presentation of the five modules", () => {
  const placements = (id: string) =>
    new Map(
      disposerFormulaire(moduleParId(id).champs)
        .flat()
        .map((p) => [p.cle, p]),
    );

  it.each([
    ["module1", "numero_cpn", "N° CPN", "half", "modere", 0, 22],
    ["module1", "mois_grossesse", "Mois suivi", "full", "modere", 0, 22],
    ["module1", "etablissement", "Maternité / Centre", "full", "genereux", 0, 34],
    ["module1", "montant_attendu", "Frais prévus (FCFA)", "full", "modere", 1, 22],
    ["module1", "reste_a_payer", "Reste dû (FCFA)", "half", "modere", 2, 50],
    ["module1", "observations", "Conseils de", "full", "pleine_largeur", 3, 100],
    ["module2", "quantite", "Nb actes", "half", "compact", 1, 14],
    ["module2", "observations", "Détails du compte", "full", "pleine_largeur", 3, 100],
    ["module3", "intitule_soin", "Soin ou alerte", "full", "etendu", 1, 45],
    ["module4", "observations", "Liste remise par", "full", "pleine_largeur", 3, 100],
    ["module5", "observations", "Contacts d'urgence", "full", "pleine_largeur", 2, 100],
  ])("%s %s", (module, cle, libelle, colonne, profil, rangee, pourcentage) => {
    const def = moduleParId(module);
    expect(presenterChamp(champ(module, cle), "FCFA").libelle).toBe(libelle);
    expect(colonnesTelephone(def.champs)[cle]).toBe(colonne);
    expect(placements(module).get(cle)).toMatchObject({ profil, rangee, pourcentage });
  });

  it("takes hints from the parenthesised text of long labels", () => {
    expect(presenterChamp(champ("module2", "observations")).aide).toBe("DPA");
    expect(presenterChamp(champ("module3", "observations")).aide).toBe(
      "Saignements, fièvre, céphalées, œdèmes brusques, baisse mouvements",
    );
  });

  it("gives amount and computed fields their placeholder, hint and tooltip", () => {
    const frais = presenterChamp(champ("module1", "montant_attendu"), "XAF");
    expect(frais).toMatchObject({
      libelle: "Frais prévus (XAF)",
      placeholder: "Ex. 25 000",
      aide: "Chiffres uniquement (espaces auto)",
      infobulle: "Frais prévus — Chiffres uniquement (espaces auto)",
    });
    expect(presenterChamp(champ("module1", "reste_a_payer")).aide).toBe("Calcul automatique en temps réel");
    expect(presenterChamp(champ("module1", "praticien"))).toMatchObject({
      placeholder: "Saisir sage-femme / médecin",
      aide: "Renseigner : sage-femme / médecin",
    });
    expect(presenterChamp(champ("module1", "statut")).aide).toBe("Choisir une option");
  });
});

describe("libelleCourt", () => {
  const l = (libelle: string, type = "texte") => libelleCourt({ cle: "x", libelle, type });
  it.each([
    ["Numéro d'ordre", "N° ordre"],
    ["numero de la facture", "N° facture"],
    ["Date d'expiration du permis", "Fin permis"],
    ["Date prévue de livraison", "Date livraison"],
    ["Montant total des frais", "Total des frais"],
    ["Montant restant à payer (FCFA)", "Reste à payer"],
    ["Montant du loyer", "Loyer"],
    ["Nombre total de places", "Nb places"],
    ["Référence du dossier", "Réf. dossier"],
    ["Total calculé", "Total"],
    ["Montant officiel enregistré", "Montant"],
    ["Poids (kg)", "Poids"],
  ])("%j → %j", (libelle, attendu) => {
    expect(l(libelle)).toBe(attendu);
  });
});

describe("largeurEstimee", () => {
  it.each([
    ["N° CPN *", 4.48],
    ["Reste dû (FCFA)", 7.9],
    ["MW@#%", 4.6],
    ["Iil1", 1.28],
  ])("%j is %f em", (libelle, largeur) => {
    expect(largeurEstimee(libelle)).toBe(largeur);
  });
});

describe("wide-screen rows and phone lines", () => {
  const rangees = (m: DefinitionModule) =>
    disposerFormulaire(m.champs).map((r) => r.map((p) => `${p.cle} ${p.pourcentage}`).join(", "));
  const lignes = (m: DefinitionModule) => {
    const cols = colonnesTelephone(m.champs);
    const r: string[] = [];
    for (const c of m.champs) {
      const precedent = r.at(-1);
      if (
        cols[c.cle] === "half" &&
        precedent !== undefined &&
        !precedent.includes("/") &&
        cols[precedent] === "half"
      ) {
        r[r.length - 1] = `${precedent} / ${c.cle}`;
      } else r.push(c.cle);
    }
    return r;
  };

  it.each([
    [
      "module1",
      [
        "numero_cpn 22, date_consultation 22, mois_grossesse 22, etablissement 34",
        "praticien 34, constantes_mesures 22, montant_attendu 22, montant_verse 22",
        "reste_a_payer 50, statut 50",
        "observations 100",
      ],
      [
        "numero_cpn / date_consultation",
        "mois_grossesse",
        "etablissement",
        "praticien",
        "constantes_mesures",
        "montant_attendu",
        "montant_verse",
        "reste_a_payer / statut",
        "observations",
      ],
    ],
    [
      "module2",
      [
        "code_examen 20, date_examen 20, type_examen 30, laboratoire 30",
        "resultat_synthese 29, quantite 14, prix_unitaire 29, montant_total 28",
        "montant_verse 34, reste_a_payer 33, statut 33",
        "observations 100",
      ],
      [
        "code_examen / date_examen",
        "type_examen",
        "laboratoire",
        "resultat_synthese / quantite",
        "prix_unitaire",
        "montant_total",
        "montant_verse / reste_a_payer",
        "statut",
        "observations",
      ],
    ],
    [
      "module3",
      [
        "code_suivi 29, date_prevue 28, categorie_soin 43",
        "intitule_soin 45, niveau_alerte 22, quantite 11, prix_unitaire 22",
        "montant_total 50, statut 50",
        "observations 100",
      ],
      [
        "code_suivi / date_prevue",
        "categorie_soin",
        "intitule_soin",
        "niveau_alerte / quantite",
        "prix_unitaire",
        "montant_total",
        "statut",
        "observations",
      ],
    ],
    [
      "module4",
      [
        "code_article 29, date_achat 28, categorie_trousseau 43",
        "designation 45, quantite 11, prix_unitaire 22, montant_total 22",
        "montant_verse 34, reste_a_payer 33, statut 33",
        "observations 100",
      ],
      [
        "code_article / date_achat",
        "categorie_trousseau",
        "designation",
        "quantite",
        "prix_unitaire",
        "montant_total",
        "montant_verse",
        "reste_a_payer",
        "statut",
        "observations",
      ],
    ],
    [
      "module5",
      [
        "numero_piece 22, date_operation 22, type_mouvement 22, poste_budget 34",
        "libelle_operation 40, montant_mvt 20, mode_paiement 20, statut 20",
        "observations 100",
      ],
      [
        "numero_piece / date_operation",
        "type_mouvement",
        "poste_budget",
        "libelle_operation",
        "montant_mvt / mode_paiement",
        "statut",
        "observations",
      ],
    ],
  ])("%s", (id, attenduRangees, attenduLignes) => {
    const m = moduleParId(id);
    expect(rangees(m)).toEqual(attenduRangees);
    expect(lignes(m)).toEqual(attenduLignes);
  });

  it("balances a lone small field into the row before, or pulls one down", () => {
    const f = (cle: string, type = "texte", court = true): ChampPresente => ({
      cle,
      libelle: cle,
      type,
      court,
    });
    // Rows 40 + 40 + 20 and a lone 20: 120 would exceed 115, so the last field of the row before moves down.
    const bas = disposerFormulaire([
      f("designation"),
      f("libelle"),
      f("date_a", "date"),
      f("date_b", "date"),
    ]);
    expect(bas.map((r) => r.map((p) => p.cle))).toEqual([
      ["designation", "libelle"],
      ["date_a", "date_b"],
    ]);
    // A lone field after a full-width row stays alone.
    const haut = disposerFormulaire([
      f("designation"),
      f("date_a", "date"),
      f("date_b", "date"),
      f("observations", "textarea"),
      f("date_c", "date"),
    ]);
    expect(haut.map((r) => r.map((p) => p.cle))).toEqual([
      ["designation", "date_a", "date_b"],
      ["observations"],
      ["date_c"],
    ]);
  });
});

describe("pourcentagesRangee", () => {
  it.each([
    [[], []],
    [[40], [100]],
    [
      [0, 0, 0],
      [34, 33, 33],
    ],
    [
      [30, 70],
      [30, 70],
    ],
    [
      [20, 20, 20, 30],
      [22, 22, 22, 34],
    ],
    [
      [20, 10, 20, 20],
      [29, 14, 29, 28],
    ],
    [
      [20, 20, 20],
      [34, 33, 33],
    ],
    [
      [40, 40, 20, 10],
      [36, 36, 18, 10],
    ],
    [
      [100, 5],
      [90, 10],
    ],
  ])("%j → %j", (poids, attendu) => {
    const r = pourcentagesRangee(poids);
    expect(r).toEqual(attendu);
  });
});

describe("profilLargeur", () => {
  it.each([
    [{ cle: "age_mere", libelle: "Âge de la mère", type: "texte" }, "compact"],
    [{ cle: "nb_enfants", type: "entier" }, "compact"],
    [{ cle: "kilometrage", type: "entier" }, "modere"],
    [{ cle: "adresse_domicile", type: "texte" }, "genereux"],
    [{ cle: "contact", libelle: "Nom complet du contact", type: "texte" }, "etendu"],
    [{ cle: "ville_naissance", type: "texte" }, "modere"],
    [{ cle: "remarques", type: "texte" }, "pleine_largeur"],
    [{ cle: "libre", type: "texte" }, "genereux"],
  ])("%j → %s", (c, profil) => {
    expect(profilLargeur(c)).toBe(profil);
  });
});

describe("colonnesListeTelephone", () => {
  it.each([
    ["module1", "numero_cpn Réf. left, date_consultation Date center, montant_attendu Frais prévus right"],
    ["module2", "code_examen Réf. left, date_examen Date center, montant_total Total bilan right"],
    ["module3", "code_suivi Réf. left, date_prevue Date center, montant_total Coût soins right"],
    ["module4", "code_article Réf. left, date_achat Date center, montant_total Budget right"],
    ["module5", "numero_piece Réf. left, date_operation Date center, montant_mvt Montant right"],
  ])("%s", (id, attendu) => {
    const cols = colonnesListeTelephone(moduleParId(id));
    expect(cols.map((c) => `${c.cle} ${c.entete} ${c.alignement}`).join(", ")).toBe(attendu);
  });

  it("keeps the status last and the amount before it", () => {
    const cols = colonnesListeTelephone({
      champs: [
        { cle: "ref", type: "texte" },
        { cle: "statut", libelle: "Statut", type: "statut" },
        { cle: "nom", libelle: "Nom", type: "texte" },
        { cle: "prix", libelle: "Prix (FCFA)", type: "montant" },
      ],
      colonnes: ["ref", "statut", "nom", "prix"],
    });
    expect(cols.map((c) => `${c.cle}:${c.entete}`)).toEqual(["ref:ref", "prix:Prix", "statut:Statut"]);
  });
});
