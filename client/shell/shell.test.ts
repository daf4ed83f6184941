import { describe, expect, it } from "vitest";
import { identifiantAppareil, sourceAppareil, CLE_ID_APPAREIL } from "./appareil";
import { ajusterTitre } from "./affichage/ajuster-titre";
import { categorieLargeur, clavierOuvert, dispositionTelephone } from "./affichage/mise-en-page";
import { ecrirePreferences, lirePreferences } from "./affichage/preferences-formulaire";
import { ecrireTheme, lireTheme } from "./affichage/theme";
import { allerA, ouvrirModule, retourHistorique, TAILLE_HISTORIQUE, type EtatNavigation } from "./navigation";
import { libelleRole, permissionsDe } from "./roles";

class Memoire {
  donnees = new Map<string, string>();
  getItem(cle: string): string | null {
    return this.donnees.get(cle) ?? null;
  }
  setItem(cle: string, valeur: string): void {
    this.donnees.set(cle, valeur);
  }
}

const casse = {
  getItem(): string | null {
    throw new Error("stockage refusé");
  },
  setItem(): void {
    throw new Error("stockage refusé");
  },
};

describe("roles", () => {
  it.each([
    ["proprietaire", "Propriétaire", [true, true, true, true, true]],
    ["gestionnaire", "Gestionnaire", [true, true, false, false, true]],
    ["operateur", "Opérateur", [true, false, false, false, false]],
    ["lecteur", "Lecteur", [false, false, false, false, false]],
    ["admin", "Lecteur", [false, false, false, false, false]],
    [undefined, "Lecteur", [false, false, false, false, false]],
  ])("%s", (role, libelle, attendu) => {
    const p = permissionsDe(role);
    expect(libelleRole(role)).toBe(libelle);
    expect([
      p.peutEcrire,
      p.peutSupprimer,
      p.peutGererEquipe,
      p.peutGererParametres,
      p.peutVoirAudit,
    ]).toEqual(attendu);
  });
});

describe("navigation", () => {
  const depart: EtatNavigation = { ecran: "accueil", moduleId: "module1", historique: [] };
  const tout = permissionsDe("proprietaire");

  it("refuses screens the role or the device does not allow", () => {
    expect(allerA(depart, "equipe", false, permissionsDe("operateur"), false)).toBeNull();
    expect(allerA(depart, "parametres", false, permissionsDe("gestionnaire"), false)).toBeNull();
    expect(allerA(depart, "journal", false, permissionsDe("gestionnaire"), false)?.ecran).toBe("journal");
    for (const ecran of ["equipe", "journal", "parametres"] as const) {
      expect(allerA(depart, ecran, false, tout, true)).toBeNull();
    }
  });

  it("pushes the current place, except for the same place, and empties on the dashboard or a reset", () => {
    const surModule = ouvrirModule(depart, "module2");
    expect(surModule.historique).toEqual([{ ecran: "accueil" }]);
    expect(ouvrirModule(surModule, "module2").historique).toEqual(surModule.historique);
    const aide = allerA(surModule, "aide", false, tout, false)!;
    expect(aide.historique).toEqual([{ ecran: "accueil" }, { ecran: "module", moduleId: "module2" }]);
    expect(allerA(aide, "formation", true, tout, false)!.historique).toEqual([]);
    expect(allerA(aide, "accueil", false, tout, false)!.historique).toEqual([]);
  });

  it("keeps the newest 40 places", () => {
    let etat = depart;
    for (let i = 0; i <= TAILLE_HISTORIQUE; i++) etat = ouvrirModule(etat, `m${i}`);
    expect(etat.historique).toHaveLength(TAILLE_HISTORIQUE);
    expect(etat.historique[0]).toEqual({ ecran: "module", moduleId: "m0" });
  });

  it("goes back through the history, then to the dashboard, then nowhere", () => {
    const aide = allerA(ouvrirModule(depart, "module3"), "aide", false, tout, false)!;
    const retour1 = retourHistorique(aide)!;
    expect([retour1.ecran, retour1.moduleId]).toEqual(["module", "module3"]);
    const retour2 = retourHistorique(retour1)!;
    expect(retour2.ecran).toBe("accueil");
    expect(retourHistorique(retour2)).toBeNull();
    expect(retourHistorique({ ...aide, historique: [] })?.ecran).toBe("accueil");
  });
});

describe("device identifier", () => {
  const uuid = () => "11111111-2222-4333-8444-555555555555";

  it.each([
    ["the host's machine id", { hote: async () => "abc" }, "abc"],
    [
      "the mobile id when the host falls back",
      { hote: async () => "POSTE-LOCAL-FALLBACK", mobile: async () => "droid" },
      "droid",
    ],
    [
      "the stored source when both fail",
      {
        hote: async () => {
          throw new Error("x");
        },
        mobile: async () => "ANDROID-FALLBACK",
      },
      `APP-${uuid()}`,
    ],
    ["the stored source with an empty host answer", { hote: async () => "" }, `APP-${uuid()}`],
  ])("uses %s", async (_cas, sources, attendu) => {
    const stockage = new Memoire();
    expect(await sourceAppareil({ ...sources, stockage, uuid })).toBe(attendu);
  });

  it("keeps the random source it created", async () => {
    const stockage = new Memoire();
    stockage.setItem(CLE_ID_APPAREIL, "APP-deja");
    expect(await sourceAppareil({ stockage, uuid })).toBe("APP-deja");
    expect(await sourceAppareil({ stockage: casse, uuid })).toBe(`APP-${uuid()}`);
  });

  it("hashes the source with the package identifier", async () => {
    // SHA-256 of "abc|com.maveko.ovelune"
    const id = await identifiantAppareil("abc");
    expect(id.complet).toMatch(/^[0-9a-f]{64}$/);
    expect(id.court).toBe(`OVL-${id.complet.slice(0, 8).toUpperCase()}`);
    expect((await identifiantAppareil("abc")).court).toBe(id.court);
    expect((await identifiantAppareil("abd")).court).not.toBe(id.court);
  });
});

describe("theme", () => {
  it("follows each account, then the device, then light", () => {
    const s = new Memoire();
    expect(lireTheme(s, "a")).toBe("clair");
    ecrireTheme(s, "sombre", "a");
    expect(lireTheme(s, "a")).toBe("sombre");
    ecrireTheme(s, "clair", "b");
    expect([lireTheme(s, "a"), lireTheme(s, "b"), lireTheme(s, "c")]).toEqual(["sombre", "clair", "clair"]);
    ecrireTheme(s, "sombre");
    expect(lireTheme(s, "c")).toBe("sombre");
    expect(lireTheme(casse, "a")).toBe("clair");
  });
});

describe("form display preferences", () => {
  it("defaults per layout and clamps what is stored", () => {
    const s = new Memoire();
    expect(lirePreferences(s, false)).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(lirePreferences(s, true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    s.setItem("maveko-form-affichage", JSON.stringify({ hauteurChampPx: 99, espacementLibellePx: 0 }));
    expect(lirePreferences(s, false)).toEqual({ hauteurChampPx: 56, espacementLibellePx: 8 });
    s.setItem("maveko-form-affichage", "pas du json");
    expect(lirePreferences(s, false)).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(lirePreferences(casse, true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  it("turns unchosen 44 / 8 into 40 / 2 on a phone, in both keys", () => {
    const s = new Memoire();
    const texte = JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8, versionSchema: 2 });
    s.setItem("maveko-form-affichage-android", texte);
    s.setItem("maveko-form-affichage-android-u1", texte);
    expect(lirePreferences(s, true, "u1")).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    for (const cle of ["maveko-form-affichage-android", "maveko-form-affichage-android-u1"]) {
      expect(JSON.parse(s.getItem(cle)!)).toEqual({
        hauteurChampPx: 40,
        espacementLibellePx: 2,
        personnaliseParUtilisateur: false,
        versionSchema: 2,
      });
    }
    s.setItem(
      "maveko-form-affichage-android-u2",
      JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true }),
    );
    expect(lirePreferences(s, true, "u2")).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
  });

  it("keeps each account's own sizes", () => {
    const s = new Memoire();
    ecrirePreferences(s, { hauteurChampPx: 52, espacementLibellePx: 12 }, false, "a");
    ecrirePreferences(s, { hauteurChampPx: 41, espacementLibellePx: 3 }, false, "b");
    expect(lirePreferences(s, false, "a")).toEqual({ hauteurChampPx: 52, espacementLibellePx: 12 });
    expect(lirePreferences(s, false, "b")).toEqual({ hauteurChampPx: 41, espacementLibellePx: 3 });
  });
});

describe("layout", () => {
  it.each([
    [639, "telephone"],
    [640, "tablette"],
    [1023, "tablette"],
    [1024, "bureau"],
  ] as const)("%i px is %s", (largeur, categorie) => {
    expect(categorieLargeur(largeur)).toBe(categorie);
  });

  it.each([
    [{ largeur: 639, hauteur: 900, pointeurGrossier: false }, true],
    [{ largeur: 640, hauteur: 900, pointeurGrossier: false }, false],
    [{ largeur: 900, hauteur: 420, pointeurGrossier: true }, true],
    [{ largeur: 900, hauteur: 420, pointeurGrossier: false }, false],
    [{ largeur: 921, hauteur: 420, pointeurGrossier: true }, false],
    [{ pointeurGrossier: true }, false],
  ])("phone layout %o → %s", (mesures, attendu) => {
    expect(dispositionTelephone(mesures)).toBe(attendu);
  });

  it.each([
    [{ largeurFenetre: 400, hauteurFenetre: 800, hauteurVisible: 500 }, true],
    [{ largeurFenetre: 400, hauteurFenetre: 800, hauteurVisible: 700 }, false],
    [{ largeurFenetre: 400, hauteurFenetre: 800, focus: { balise: "INPUT", type: "text" } }, true],
    [{ largeurFenetre: 400, hauteurFenetre: 800, focus: { balise: "input", type: "checkbox" } }, false],
    [{ largeurFenetre: 400, hauteurFenetre: 800, focus: { balise: "select" } }, true],
    [{ largeurFenetre: 800, hauteurFenetre: 800, focus: { balise: "textarea" } }, false],
  ])("keyboard %o → %s", (etat, attendu) => {
    expect(clavierOuvert(etat)).toBe(attendu);
  });
});

describe("title fitting", () => {
  function titre(caracteres: number, largeur: number) {
    const etat = { taille: 0 as number | null, espacement: null as number | null, appels: 0 };
    return {
      etat,
      largeurDisponible: () => largeur,
      largeurContenu: () =>
        caracteres * ((etat.taille ?? 17) * 0.6 + (etat.espacement ?? 0) * (etat.taille ?? 17)),
      appliquer(t: number | null, e: number | null) {
        etat.taille = t;
        etat.espacement = e;
        etat.appels++;
      },
    };
  }

  it("leaves a title that fits at the maximum", () => {
    const t = titre(10, 300);
    ajusterTitre(t, { min: 10, max: 16.5 });
    expect(t.etat).toMatchObject({ taille: 16.5, espacement: null });
  });

  it("shrinks the size, then the spacing, then the size to the minimum, within 60 steps", () => {
    const t = titre(40, 200);
    ajusterTitre(t, { min: 10, max: 16.5 });
    expect(t.etat.taille).toBe(10);
    expect(t.etat.espacement).toBe(-0.04);
    expect(t.etat.appels).toBeLessThanOrEqual(61);
    const moyen = titre(20, 200);
    ajusterTitre(moyen, { min: 10, max: 16.5 });
    expect(moyen.etat.taille).toBeGreaterThanOrEqual(11.2);
    expect(moyen.largeurContenu()).toBeLessThanOrEqual(200.5);
  });

  it("does nothing on an element narrower than 40 px", () => {
    const t = titre(40, 30);
    ajusterTitre(t);
    expect(t.etat).toMatchObject({ taille: 17, appels: 1 });
  });
});
