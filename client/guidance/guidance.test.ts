import { describe, expect, it } from "vitest";
import { MODULES } from "../modules/modules";
import type { DefinitionModule } from "../modules/types";
import { structureInitiale } from "../settings/profil";
import {
  BROUILLON_INITIAL,
  ecrireBrouillon,
  erreurApresSaisie,
  erreurEtape1,
  lireBrouillon,
  type ErreurAssistant,
} from "./assistant";
import { sujetModule } from "./aide";
import { MAKER, lignesContact } from "../lib/marque";

describe("assistant draft", () => {
  it.each([
    [null, BROUILLON_INITIAL],
    ["pas du json", BROUILLON_INITIAL],
    ["[1]", BROUILLON_INITIAL],
    [
      '{"etape":2,"nomOrganisme":"Espoir","paysCode":7,"villeSignature":"Pointe-Noire","pin":"123456"}',
      { ...BROUILLON_INITIAL, etape: 2, nomOrganisme: "Espoir", villeSignature: "Pointe-Noire" },
    ],
    ['{"etape":"2","identifiant":"awa"}', { ...BROUILLON_INITIAL, identifiant: "awa" }],
  ])("%j reads back as its typed members over the initial values", (texte, attendu) => {
    expect(lireBrouillon(texte)).toEqual(attendu);
  });

  it("never writes a PIN, even one slipped into the draft object", () => {
    const texte = ecrireBrouillon({ ...BROUILLON_INITIAL, pin: "123456" } as typeof BROUILLON_INITIAL);
    expect(texte).not.toContain("123456");
    expect(lireBrouillon(texte)).toEqual(BROUILLON_INITIAL);
  });

  it("gives the profile defaults, not the initial field texts, when step 2 is emptied", () => {
    const s = structureInitiale({ ...BROUILLON_INITIAL, villeSignature: "", signataireFonction: "" });
    expect([s.nomOrganisme, s.villeSignature, s.signataireFonction]).toEqual([
      "Mon Entreprise",
      "Brazzaville",
      "Le Responsable",
    ]);
    // Left as initially shown, the function field's text is kept.
    expect(structureInitiale(BROUILLON_INITIAL).signataireFonction).toBe("Le Directeur");
  });
});

describe("help topics", () => {
  it("shows each module's required fields and its first document", () => {
    for (const m of MODULES) {
      const sujet = sujetModule(m);
      expect(sujet.bouton).toBe(m.nomCourt ?? m.nom);
      expect(sujet.document).toBe(m.documents[0]?.nom);
      const requis = m.champs.filter((c) => c.obligatoire).map((c) => c.libelle);
      expect(requis.length).toBeGreaterThan(0);
      expect(sujet.champsCles).toBe(requis.join(", "));
    }
  });

  it("falls back to the first four fields, the full name and a generic document", () => {
    const base = MODULES[0] as DefinitionModule;
    const m: DefinitionModule = {
      ...base,
      nomCourt: undefined,
      documents: [],
      champs: base.champs.map((c) => ({ ...c, obligatoire: false })),
    };
    const sujet = sujetModule(m);
    expect(sujet.champsCles).toBe(
      base.champs
        .slice(0, 4)
        .map((c) => c.libelle)
        .join(", "),
    );
    expect(sujet.bouton).toBe(base.nom);
    expect(sujet.document).toBe("Document A4");
  });
});

describe("assistant errors", () => {
  const M = { identifiantVide: "vide", pinInvalide: "pin" };
  it.each([
    ["  ", "123456", { champ: "identifiant", message: "vide" }],
    ["awa", "12345", { champ: "pin", message: "pin" }],
    ["", "", { champ: "identifiant", message: "vide" }],
    [" awa ", "123456", null],
  ])("identifier %j and PIN %j give %j", (id, pin, attendu) =>
    expect(erreurEtape1(id, pin, M)).toEqual(attendu),
  );

  const surPin: ErreurAssistant = { champ: "pin", message: "pin" };
  const surId: ErreurAssistant = { champ: "identifiant", message: "vide" };
  const autre: ErreurAssistant = { champ: null, message: "stockage" };
  it.each([
    [surPin, "awa", "12345", surPin],
    [surPin, "awa", "123456", null],
    [surPin, "", "123456", null],
    [surId, " ", "123456", surId],
    [surId, "a", "", null],
    [autre, "awa", "123456", autre],
    [null, "", "", null],
  ])("%j after typing %j and %j is %j", (erreur, id, pin, attendu) =>
    expect(erreurApresSaisie(erreur, id, pin)).toEqual(attendu),
  );
});

describe("maker's contact", () => {
  it("shows only the lines whose value is configured", () => {
    expect(lignesContact({ ...MAKER, telephoneAssistance: "", portail: " " })).toEqual([]);
    expect(lignesContact({ ...MAKER, telephoneAssistance: "+242 06 123 45 67", portail: "" })).toEqual([
      { libelle: "Assistance officielle MAVEKO (WhatsApp) :", valeur: "+242 06 123 45 67" },
    ]);
  });
});
